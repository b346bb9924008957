// The tape reader against the tree reader: every text reads to the same record or fails with the
// same DecodingError (kind, key and sentence), whichever reader takes it.

#include "Foundation/TapeFieldCoding.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <span>
#include <string>

namespace tavrel {

namespace tapecodingtest {

enum class Tint { light, dark };
// Lives in the namespace of Tint so that templates elsewhere can find it by argument-dependent
// lookup.
QString rawValue(Tint tint) { return tint == Tint::light ? QStringLiteral("light") : QStringLiteral("dark"); }

// Reads itself from a tree, null included.
struct TreeRead {
    // Differs from what reading a null leaves here, the text "null", so a value that was never
    // read can be told from one read as null.
    std::string text = "unset";
    [[nodiscard]] nlohmann::json toJSON() const { return text; }
    // Keeps the dumped tree as text, which toJSON then writes as one JSON string. Comparing that
    // string shows the exact tree handed over, including whether a number arrived as an integer or
    // a fraction.
    static TreeRead fromJSON(const nlohmann::json &json) { return TreeRead{json.dump()}; }
};

struct Leaf {
    std::int64_t count = 0;
    static constexpr std::tuple codingFields{CodingField<Leaf, std::int64_t>{"count", &Leaf::count}};
};

// One record with a member for each kind of value under test: plain values, an enumeration, an
// optional, a defaulted key, containers, a nested record and a type that reads itself.
struct Every {
    QString name;
    QUuid id;
    std::int64_t whole = 0;
    std::uint32_t counter = 0;
    bool flag = false;
    double share = 0;
    Tint tint = Tint::light;
    std::optional<QString> note;
    // The starting value differs from the sample's 3, so the result shows whether the key was read
    // or left at its default.
    std::int64_t later = 7;
    QList<Leaf> leaves;
    std::set<std::int64_t> days;
    std::map<QString, std::int64_t> seqs;
    TreeRead raw;
    // Ties each JSON key to its member. A member without an entry here would be neither read nor
    // written, and the two readers would then agree without having tested it.
    static constexpr std::tuple codingFields{
        CodingField<Every, QString>{"name", &Every::name},
        CodingField<Every, QUuid>{"id", &Every::id},
        CodingField<Every, std::int64_t>{"whole", &Every::whole},
        CodingField<Every, std::uint32_t>{"counter", &Every::counter},
        CodingField<Every, bool>{"flag", &Every::flag},
        CodingField<Every, double>{"share", &Every::share},
        CodingField<Every, Tint>{"tint", &Every::tint},
        CodingField<Every, std::optional<QString>>{"note", &Every::note},
        CodingField<Every, std::int64_t>{"later", &Every::later, FieldRule::defaulted},
        CodingField<Every, QList<Leaf>>{"leaves", &Every::leaves},
        CodingField<Every, std::set<std::int64_t>>{"days", &Every::days},
        CodingField<Every, std::map<QString, std::int64_t>>{"seqs", &Every::seqs},
        CodingField<Every, TreeRead>{"raw", &Every::raw}};
};

} // namespace tapecodingtest

// A specialization has to stand in the namespace of its template and before the first use that
// would instantiate it, hence its place between the test types and the readers below.
template <>
inline std::span<const tapecodingtest::Tint> allCases<tapecodingtest::Tint>()
{
    // Static because a span does not own its elements; an automatic array would be gone once the
    // function returned.
    static constexpr std::array cases{tapecodingtest::Tint::light, tapecodingtest::Tint::dark};
    return cases;
}

namespace {

using tapecodingtest::Every;

std::string tapeCodingOutcome(const DecodingError &error)
{
    return "error " + std::to_string(int(error.kind())) + " at '" + error.codingPath() + "': " + error.description();
}

// The record written back out, or the error; the same text for both readers means the same result.
std::string treeReadOutcome(const std::string &text)
{
    try {
        // Encoding the record again gives a text to compare, so the test types need no equality
        // operator. Only DecodingError is caught: a text that is not JSON at all leaves as
        // nlohmann's own parse error.
        return fieldcoding::encodeFields(fieldcoding::decodeFields<Every>(nlohmann::json::parse(text), "every")).dump();
    } catch (const DecodingError &error) {
        return tapeCodingOutcome(error);
    }
}

std::string tapeReadOutcome(const std::string &text)
{
    // The parser owns the tape that `root` points into, so it has to outlive the decoding. The
    // returned string is a copy and does not depend on it.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS)
        return "not parsed";
    try {
        return fieldcoding::encodeFields(fieldcoding::decodeTapeFields<Every>(root, "every")).dump();
    } catch (const DecodingError &error) {
        return tapeCodingOutcome(error);
    }
}

// The sample with one key replaced (or removed, for a null `value` of "-").
std::string tapeCodingSample(const std::string &key = {}, const std::string &value = {})
{
    // The values are JSON source, so texts carry their own quotes. Some are chosen to show work
    // being done: "extra" is an unknown key with nesting to skip, and the days are unsorted with a
    // repeat.
    const std::array<std::pair<std::string, std::string>, 13> members{{
        {"name", R"("Cells")"},
        {"id", R"("6f9619ff-8b86-d011-b42d-00c04fc964ff")"},
        {"whole", "-12"},
        {"counter", "4000000000"},
        {"flag", "true"},
        {"share", "0.25"},
        {"tint", R"("dark")"},
        {"note", R"("n")"},
        {"later", "3"},
        {"leaves", R"([{"count": 1}, {"count": 2, "extra": [1, {"deep": null}]}])"},
        {"days", "[3, 1, 3]"},
        {"seqs", R"({"a": 1, "b": 2})"},
        {"raw", R"({"x": [1, -2, 2.5, "s", true, null]})"},
    }};
    std::string text = "{";
    for (const auto &[name, sample] : members) {
        // A key that matches no member leaves the sample unchanged without any warning, so a
        // misspelt key in a test would silently test the plain sample.
        const std::string &written = name == key ? value : sample;
        if (written == "-")
            continue;
        // Looks at the text written so far, not at the position in the list, because the first
        // member may be the one removed: without "name" the text must start with "id" and no
        // comma.
        if (text.size() > 1)
            text += ", ";
        text += "\"" + name + "\": " + written;
    }
    return text + "}";
}

TEST(TapeFieldCoding, ReadsEveryKindOfKeyAsTheTreeReaderDoes)
{
    const std::string sample = tapeCodingSample();
    // The literal expectations come first because two readers that agree could still both be
    // wrong. An error outcome is not JSON, so parsing it here throws and fails the test.
    const nlohmann::json read = nlohmann::json::parse(tapeReadOutcome(sample));
    EXPECT_EQ(read["id"], "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Above the signed 32-bit maximum of 2147483647 but within the unsigned one of 4294967295.
    EXPECT_EQ(read["counter"], 4000000000U);
    EXPECT_EQ(read["days"], nlohmann::json::parse("[1, 3]"));
    EXPECT_EQ(read["leaves"], nlohmann::json::parse(R"([{"count": 1}, {"count": 2}])"));
    EXPECT_EQ(read["raw"], R"({"x":[1,-2,2.5,"s",true,null]})") << "a tree of the value's own";
    EXPECT_EQ(tapeReadOutcome(sample), treeReadOutcome(sample));
}

TEST(TapeFieldCoding, FailsWhereAndAsTheTreeReaderFails)
{
    // Rows may end in a record or an error; only equality of the two outcomes is asked. The
    // numbers sit on limits: 9223372036854775808 is one past the signed 64-bit maximum, 4294967296
    // one past the unsigned 32-bit one, and 18446744073709551615 is the largest unsigned 64-bit
    // value. Extra keys are spliced in by cutting the sample's opening or closing brace, which
    // relies on the sample starting and ending with them.
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"not an object", "[1]"},
        {"required key missing", tapeCodingSample("name", "-")},
        {"required key null", tapeCodingSample("whole", "null")},
        {"text as number", tapeCodingSample("name", "3")},
        {"bad UUID", tapeCodingSample("id", R"("nope")")},
        {"whole number with a fraction", tapeCodingSample("whole", "2.0")},
        {"fraction as whole number", tapeCodingSample("whole", "1.5")},
        {"whole number past 64 bits signed", tapeCodingSample("whole", "9223372036854775808")},
        {"whole number as text", tapeCodingSample("whole", R"("1")")},
        {"counter negative", tapeCodingSample("counter", "-1")},
        {"counter past 32 bits", tapeCodingSample("counter", "4294967296")},
        {"counter past 64 bits signed", tapeCodingSample("counter", "18446744073709551615")},
        {"boolean as number", tapeCodingSample("flag", "1")},
        {"share as integer", tapeCodingSample("share", "2")},
        {"share as text", tapeCodingSample("share", R"("0.5")")},
        {"enumeration in the wrong case", tapeCodingSample("tint", R"("Dark")")},
        {"optional null", tapeCodingSample("note", "null")},
        {"optional missing", tapeCodingSample("note", "-")},
        {"optional of the wrong type", tapeCodingSample("note", "[]")},
        {"defaulted missing", tapeCodingSample("later", "-")},
        {"defaulted null", tapeCodingSample("later", "null")},
        {"defaulted of the wrong type", tapeCodingSample("later", "false")},
        {"list as object", tapeCodingSample("leaves", "{}")},
        {"nested record missing a key", tapeCodingSample("leaves", R"([{"count": 1}, {}])")},
        {"nested record not an object", tapeCodingSample("leaves", "[3]")},
        {"set of texts", tapeCodingSample("days", R"(["a"])")},
        {"map of texts", tapeCodingSample("seqs", R"({"a": "b"})")},
        {"self-read value null", tapeCodingSample("raw", "null")},
        {"self-read value missing", tapeCodingSample("raw", "-")},
        {"unknown keys", R"({"zzz": {"deep": [1, 2]}, )" + tapeCodingSample().substr(1)},
        // The tree parser keeps a repeated key's last value; so must the tape reader.
        {"repeated key, last good", R"({"whole": "bad", )" + tapeCodingSample().substr(1)},
        {"repeated key, last bad", tapeCodingSample().substr(0, tapeCodingSample().size() - 1) + R"(, "whole": "bad"})"},
        {"repeated defaulted key, last null", tapeCodingSample().substr(0, tapeCodingSample().size() - 1) + R"(, "later": null})"},
        {"repeated map key", tapeCodingSample("seqs", R"({"a": "bad", "a": 1})")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tapeReadOutcome(c.text), treeReadOutcome(c.text)) << c.name << ": " << c.text;

    // Fixed texts pin the wording and the kinds, 0 for a missing key and 1 for a wrong type, which
    // the comparison above would not notice if both readers changed together.
    EXPECT_EQ(tapeReadOutcome(tapeCodingSample("name", "-")), "error 0 at 'name': No value associated with key \"name\".");
    EXPECT_EQ(tapeReadOutcome(tapeCodingSample("leaves", "[3]")), "error 1 at 'leaves': Expected an object but found a number.");
    EXPECT_EQ(nlohmann::json::parse(tapeReadOutcome(tapeCodingSample("later", "null")))["later"], 7)
        << "a defaulted key keeps its starting value";
}

TEST(TapeFieldCoding, ListsReadThroughARunnerKeepTheirOrderAndTheirFirstError)
{
    // Last task first, as threads may finish them.
    const fieldcoding::TapeTaskRunner backwards = [](std::size_t count, const std::function<void(std::size_t)> &task) {
        // The test comes before the decrement, so a count of 3 runs 2, 1, 0 and a count of 0 runs
        // nothing, without the unsigned index wrapping round in the condition.
        for (std::size_t index = count; index-- > 0;)
            task(index);
    };
    const auto readWith = [&](const std::string &text) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        EXPECT_EQ(parser.parse(text).get(root), simdjson::SUCCESS);
        try {
            return fieldcoding::encodeFields(fieldcoding::decodeTapeFieldsWith<Every>(root, "every", backwards)).dump();
        } catch (const DecodingError &error) {
            return tapeCodingOutcome(error);
        }
    };
    // The leaves are read as 3, 2, 1 but must come out as 1, 2, 3, so results have to be placed by
    // index and not by order of completion.
    const std::string good = tapeCodingSample("leaves", R"([{"count": 1}, {"count": 2}, {"count": 3}])");
    EXPECT_EQ(readWith(good), treeReadOutcome(good));
    // Two elements fail in different ways: index 1 has the wrong type and index 2 lacks its key.
    // Run backwards, index 2 fails first, yet the error reported must be that of index 1, as when
    // reading from the front.
    const std::string bad = tapeCodingSample("leaves", R"([{"count": 1}, {"count": "two"}, {}])");
    EXPECT_EQ(readWith(bad), treeReadOutcome(bad));
    EXPECT_EQ(readWith(bad), "error 1 at 'count': Expected an integer but found a string.");
}

} // namespace

} // namespace tavrel
