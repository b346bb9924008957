#include "Interchange/ForeignDeckFormats.h"

namespace tavrel {

std::shared_ptr<const ForeignDeckFormats> makeForeignDeckFormats()
{
    return std::make_shared<const ForeignDeckFormats>();
}

} // namespace tavrel
