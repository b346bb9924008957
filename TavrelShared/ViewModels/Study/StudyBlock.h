#pragma once

// One block of a card side made ready for native display during a review: plain text, a formula's
// LaTeX source, or an image with its bytes when they were loaded.

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <optional>

namespace tavrel {

struct StudyBlock {
    Q_GADGET
    Q_PROPERTY(Kind kind MEMBER kind)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(bool hasData READ hasData)
    Q_PROPERTY(QByteArray data READ dataBytes)
    Q_PROPERTY(bool failed MEMBER failed)

public:
    enum class Kind { text, formula, image };
    Q_ENUM(Kind)

    Kind kind = Kind::text;
    // The text, the formula's source, or the image's reference (its attachment id as text, or the
    // reference an earlier image format stored).
    QString value;
    // Images only: the bytes when the view model loaded them.
    std::optional<QByteArray> data;
    // Images only: loading was tried and the storage failed or had no bytes.
    bool failed = false;

    [[nodiscard]] static StudyBlock makeText(QString text) { return {Kind::text, std::move(text), std::nullopt, false}; }
    [[nodiscard]] static StudyBlock makeFormula(QString source) { return {Kind::formula, std::move(source), std::nullopt, false}; }
    [[nodiscard]] static StudyBlock makeImage(QString reference, std::optional<QByteArray> data, bool failed)
    {
        return {Kind::image, std::move(reference), std::move(data), failed};
    }

    // "text:", "formula:" or "image:" followed by the value.
    [[nodiscard]] QString id() const;
    [[nodiscard]] QString text() const { return value; }
    [[nodiscard]] bool hasData() const { return data.has_value(); }
    [[nodiscard]] QByteArray dataBytes() const { return data.value_or(QByteArray()); }

    friend bool operator==(const StudyBlock &, const StudyBlock &) = default;
};

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::StudyBlock)
