#pragma once

// The two text passes an AlgoApp deck XML goes through before it is parsed. The first unwraps field
// content that holds HTML inside a CDATA section or as escaped markup, so that it parses as elements;
// the second turns media references (blob markers and image, audio or video elements with an id)
// into image elements the HTML conversion resolves, or into a placeholder. Both are hand-written
// scans with the meaning of the patterns the format is described by, linear in the text however it
// is crafted (named elements that never close, quotes that never close).

#include "Interchange/InterchangeImportContext.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace tavrel {

// The content of every element with a quoted name attribute (other than "deck") up to the first end
// tag of its name, unwrapped when it is a CDATA section holding markup or decoded when it is escaped
// markup; any other content stays. A self-closing named element has no content.
[[nodiscard]] QString normaliseAlgoAppFieldMarkup(QStringView text);

// "{{blob HEX}}" markers, then "<img|audio|video … id=…>" elements (names in any letter case), each
// replaced by `algoAppMediaReplacement` of its media name.
[[nodiscard]] QString replaceAlgoAppMediaReferences(QStringView text, const InterchangeMediaMap &media,
                                                    InterchangeImportContext &context);

// An image element for an image in the media; for other media the placeholder "[Media unavailable:
// " with the name's first 8 characters and "]"; nothing for a name the media lacks. The two media
// warnings are each added once per import.
[[nodiscard]] QString algoAppMediaReplacement(const QString &name, const InterchangeMediaMap &media,
                                              InterchangeImportContext &context);

// The text between "<![CDATA[" and "]]>" when the trimmed text is exactly one such section.
[[nodiscard]] std::optional<QString> unwrapCDATASection(QStringView text);

// Whether the text holds a tag of common HTML written with these delimiters ("<", "</", ">", or their
// escaped forms), closed unless it is a void element; names compared in any letter case.
[[nodiscard]] bool looksLikeHTML(QStringView text, QStringView opening, QStringView closing, QStringView end);

namespace AlgoAppWarnings {
[[nodiscard]] QString missingMedia();
[[nodiscard]] QString unsupportedMedia();
} // namespace AlgoAppWarnings

} // namespace tavrel
