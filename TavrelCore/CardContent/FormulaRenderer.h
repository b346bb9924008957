#pragma once

#include <QString>

namespace tavrel {

// A plain-text rendering of LaTeX source for places that show formulas as text.
struct FormulaRenderResult {
    enum class Kind { empty, rendered, rawSource };

    Kind kind = Kind::empty;
    QString normalizedSource; // the source trimmed of white space and line breaks
    QString displayText;

    // The caller shows raw source in a monospaced face.
    [[nodiscard]] bool isMonospaced() const noexcept { return kind == Kind::rawSource; }

    friend bool operator==(const FormulaRenderResult &, const FormulaRenderResult &) = default;
};

class FormulaRenderer {
public:
    virtual ~FormulaRenderer() = default;
    [[nodiscard]] virtual FormulaRenderResult render(const QString &source) const = 0;
};

// Greek letters and operators as Unicode characters, simple scripts as
// Unicode script characters, fractions as (a)/(b), roots as √(x). When any
// backslash or brace is left over, the source is handed back as raw source.
class UnicodeFormulaRenderer final : public FormulaRenderer {
public:
    [[nodiscard]] FormulaRenderResult render(const QString &source) const override;
};

} // namespace tavrel
