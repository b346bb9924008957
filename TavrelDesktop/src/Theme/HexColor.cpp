/*
 * Turns the colour texts of the design tokens into QColor values. A text loses its outer "#" signs
 * and is scanned into one number, and its remaining length then decides how that number is split
 * into channels. A light and dark pair picks one text for the appearance, sends it through the
 * same path and scales the alpha.
 */
#include "HexColor.h"

#include <QChar>

namespace tavrel {

namespace {

int hexColorDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Reads a hexadecimal number from the start of the text the way a hexadecimal number scanner does:
// leading white space skipped, an optional 0x prefix, then digits up to the first other character.
// Nothing readable gives 0.
quint64 scanHexColorNumber(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i + 2 < text.size() && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X')
        && hexColorDigitValue(text.at(i + 2)) >= 0)
        i += 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexColorDigitValue(text.at(i));
        if (digit < 0)
            break;
        // Digits past the sixteenth push the first ones out of the 64 bits; colorFromHex uses the
        // number only for six or eight characters.
        value = (value << 4) | quint64(digit);
    }
    return value;
}

} // namespace

QColor colorFromHex(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u'#')
        ++begin;
    while (end > begin && text.at(end - 1) == u'#')
        --end;
    const QStringView trimmed = text.sliced(begin, end - begin);
    const quint64 number = scanHexColorNumber(trimmed);
    const auto channel = [number](int shift) { return int((number >> shift) & 0xFF); };
    switch (trimmed.size()) {
    case 8:
        return QColor::fromRgb(channel(24), channel(16), channel(8), channel(0));
    case 6:
        // "#24333F" leaves six characters and the number 0x24333F: red 0x24, green 0x33, blue
        // 0x3F.
        return QColor::fromRgb(channel(16), channel(8), channel(0), 255);
    default:
        return QColor::fromRgb(0, 0, 0, 255);
    }
}

QColor ColorPair::resolve(bool dark) const
{
    QColor color = colorFromHex(dark ? this->dark : light);
    if (opacity != 1.0)
        color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

bool ColorPair::isSameInBothAppearances() const
{
    // Comparing resolved colours, not texts, makes "#ffffff" and "FFFFFF" count as equal.
    return resolve(false) == resolve(true);
}

ColorPair fixedColor(const QString &hex, double opacity)
{
    return ColorPair{hex, hex, opacity};
}

} // namespace tavrel
