/*
 * One macro supplies the JSON conversion of MediaAttachment, under the name "attachment".
 */
#include "Media/MediaAttachment.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/Uuid.h"

namespace tavrel {

TAVREL_CODED_RECORD_JSON(MediaAttachment, "attachment")

} // namespace tavrel
