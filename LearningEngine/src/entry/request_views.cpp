#include "entry/request_views.h"

#include "fsrs_engine/fsrs_model.h"
#include "json/record.h"

#include <cfloat>

namespace tavrel::engine::views {

namespace {

using Kind = PayloadFigure::Kind;

[[gnu::always_inline]] inline void readFigure(json::StrictReader &reader, PayloadFigure &figure)
{
    const int next = reader.peekAfterWhitespace();
    if (!starts_number(next)) {
        figure.kind = next == 'n' ? Kind::null : Kind::other;
        reader.skipValue(); // also checks that "null" is spelled out
        return;
    }
    json::StrictReader::ScannedNumber number;
    reader.scanNumber(number);
    switch (number.kind) {
    case json::BufferedKind::unsignedInteger:
        figure.kind = Kind::unsignedInteger;
        figure.unsignedValue = number.unsignedValue;
        break;
    case json::BufferedKind::signedInteger:
        figure.kind = Kind::signedInteger;
        figure.signedValue = number.signedValue;
        break;
    default:
        figure.kind = Kind::floating;
        figure.floatValue = number.floatValue;
        break;
    }
}

} // namespace

namespace {

// The keys of payload record R, in its declared order, as positions among all payload keys.
template <class R>
constexpr auto payloadPositions()
{
    constexpr auto keys = keys_of<R>();
    std::array<std::size_t, keys.size()> positions{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        positions[i] = PayloadKeys::indexOf(keys[i]);
    return positions;
}

// Reads the figures whose keys come first in R's declared order, each written compactly, up to the first that
// does not come; false when not even R's first key comes first.
template <class R, class Member>
bool readInRecordOrder(json::StrictReader &reader, Member &&member)
{
    static constexpr auto positions = payloadPositions<R>();
    bool first = true;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((reader.takeWritten(first ? PayloadKeys::kKeys.written[positions[I]]
                                         : PayloadKeys::kKeys.writtenAfterComma[positions[I]]) &&
                (member(std::integral_constant<std::size_t, positions[I]>{}), first = false, true)) &&
               ...);
    }(std::make_index_sequence<positions.size()>{});
    return !first;
}

template <class... Records, class Member>
bool readInSomeRecordOrder(json::StrictReader &reader, Member &&member, PayloadRecords<Records...>)
{
    return (readInRecordOrder<Records>(reader, member) || ...);
}

} // namespace

bool read_payload(json::StrictReader &reader, PayloadFigures &payload)
{
    // The figures are fresh: the state comes as constructed, and a second payload is refused before this.
    payload.isObject = true;
    if (reader.peekAfterWhitespace() != '{')
        return false;
    reader.enterContainer();
    // The last of a repeated key counts, as in the payload's dynamic value; other keys are checked and skipped.
    const auto member = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        readFigure(reader, payload.figures[I]);
        return true;
    };
    // A payload as its scheduler writes it: its keys in the order of the first payload record that fits.
    const bool anyRead = readInSomeRecordOrder(reader, member, PayloadKeys{});
    if (take_object_end(reader))
        return true;
    return read_other_members<PayloadKeys::kKeys>(reader, !anyRead, member, [&](std::string_view) {
        reader.skipValue();
        return true;
    });
}

bool read_f32(json::StrictReader &reader, float &out)
{
    if (!starts_number(reader.peekAfterWhitespace()))
        return false;
    json::StrictReader::ScannedNumber number;
    reader.scanNumber(number);
    switch (number.kind) {
    case json::BufferedKind::unsignedInteger: out = static_cast<float>(number.unsignedValue); return true;
    case json::BufferedKind::signedInteger: out = static_cast<float>(number.signedValue); return true;
    default:
        // Within the float range a plain narrowing is the record reader's rounding; beyond it, its own rule.
        if (number.floatValue >= -static_cast<double>(FLT_MAX) && number.floatValue <= static_cast<double>(FLT_MAX))
            out = static_cast<float>(number.floatValue);
        else
            out = json::detail::readF32(json::BufferedValue(number.floatValue));
        return true;
    }
}

bool read_f32_list(json::StrictReader &reader, std::vector<float> &values)
{
    if (reader.peekAfterWhitespace() != '[')
        return false;
    values.clear();
    // The lists read in place are FSRS parameter lists: room for a full one at once, instead of growing
    // through five allocations on the way to it.
    values.reserve(fsrs::kParameterCount);
    reader.enterContainer();
    bool first = true;
    while (reader.nextElement(first)) {
        float value = 0.0f;
        if (!read_f32(reader, value))
            return false;
        values.push_back(value);
    }
    reader.endList();
    reader.leaveContainer();
    return true;
}

} // namespace tavrel::engine::views
