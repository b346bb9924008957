#pragma once

// The maker of card reader hosts that the study renderer pool takes: a host over a new reader page,
// answering the page's image requests with the given resolver. Kept apart from the pool so that
// the application container can take one without the reader's headers.

#include <QByteArray>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class RichCardReaderHost;

using CardReaderHostFactory = std::function<std::unique_ptr<RichCardReaderHost>(
    std::function<std::optional<QByteArray>(const QUuid &)> imageData)>;

} // namespace tavrel
