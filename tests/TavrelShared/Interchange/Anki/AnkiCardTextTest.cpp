// The sides of an Anki card made from its template, cloze sides, kinds from the exporter's tags,
// and audio placeholders.

#include "Interchange/Anki/AnkiCardText.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// The second template swaps the fields, so a wrong choice of template shows at once as F and B
// exchanged. Only the first has blank lines around its separator.
const QList<AnkiTemplate> ankiBasicTemplates{
    AnkiTemplate{QStringLiteral("{{Front}}"), QStringLiteral("{{FrontSide}}\n\n<hr id=answer>\n\n{{Back}}")},
    AnkiTemplate{QStringLiteral("{{Back}}"), QStringLiteral("{{FrontSide}}<hr id=answer>{{Front}}")}};

} // namespace

// FrontSide on the answer would bring back the whole question, so it renders as nothing there and
// the separator is removed as well.
TEST(AnkiCardText, TemplatePicksItsSidesAndNeverRepeatsTheQuestion)
{
    const QStringList fields{"F", "B"};
    const QStringList names{"Front", "Back"};
    // The four line feeds before B are what the first answer template leaves: two stand before the
    // removed separator and two after it. The result is not trimmed, so they stay.
    const struct {
        std::int64_t ord;
        QString question;
        QString answer;
    } cases[] = {
        {0, "F", "\n\n\n\nB"},
        {1, "B", "F"},
        {5, "F", "\n\n\n\nB"},  // out of range: the first template
        {-1, "F", "\n\n\n\nB"},
    };
    for (const auto &entry : cases) {
        const auto [question, answer] = renderAnkiCardSides(fields, names, ankiBasicTemplates, entry.ord);
        EXPECT_EQ(question, entry.question) << entry.ord;
        EXPECT_EQ(answer, entry.answer) << entry.ord;
    }
    // Without templates there is nothing to fall back to, and both sides are empty even though the
    // fields hold values.
    EXPECT_EQ(renderAnkiCardSides(fields, names, {}, 0), (std::pair<QString, QString>{}));
    // Extra names or values are ignored; of two equal names the later wins; a real FrontSide field
    // still renders as nothing on the answer.
    const auto [question, answer] =
        renderAnkiCardSides({"1", "2", "3"}, {"A", "A", "FrontSide", "Missing"},
                            {AnkiTemplate{QStringLiteral("{{A}}{{FrontSide}}"), QStringLiteral("{{A}}[{{FrontSide}}]")}}, 0);
    // A is 2, the later of its two values. On the question a field named FrontSide is an ordinary
    // one, so its value 3 follows.
    EXPECT_EQ(question, QStringLiteral("23"));
    EXPECT_EQ(answer, QStringLiteral("2[]"));

    // The same with more fields than a note type usually has.
    QStringList manyValues;
    QStringList manyNames;
    // Each value is its own index, so the expected string tells which field was read.
    for (int i = 0; i < 40; ++i) {
        manyValues.append(QString::number(i));
        manyNames.append(QStringLiteral("F%1").arg(i));
    }
    // Both names become A, and the one at index 30 has to win over index 20, as in the short case
    // above.
    manyNames[30] = manyNames[20] = QStringLiteral("A");
    manyNames[35] = QStringLiteral("FrontSide");
    // This is the 41st name for 40 values, so it has no value and renders as nothing.
    manyNames.append(QStringLiteral("Missing"));
    const auto [manyQuestion, manyAnswer] = renderAnkiCardSides(
        manyValues, manyNames,
        {AnkiTemplate{QStringLiteral("{{A}}{{FrontSide}}{{F39}}{{Missing}}{{#F0}}s{{/F0}}"), QStringLiteral("{{A}}[{{FrontSide}}]")}},
        0);
    // The parts are 30 for A, 35 for FrontSide, 39 for F39, nothing for Missing, and the "s" of a
    // section kept because F0 holds "0", which is not empty.
    EXPECT_EQ(manyQuestion, QStringLiteral("303539s"));
    EXPECT_EQ(manyAnswer, QStringLiteral("30[]"));
}

// This step only replaces what stands between double braces. Section markers that reach it are
// treated as references to no field and vanish, while the text around them stays.
TEST(AnkiCardText, FieldReferencesRenderTheirFieldOrNothing)
{
    const AnkiFieldMap fields{{"Front", "f"}, {"Back", "b"}, {"Extra", "x"}, {"a b", "spaced"}};
    // With filters, the part after the last colon names the field, so "a:b:Front" reads Front.
    // Spaces and tabs around a name are trimmed, but a space within it belongs to it. In
    // "{{{Front}}}" the inner two pairs form the reference and one brace is left on each side. An
    // opening without its own end stays as text: "{{Front{{Back}}" replaces only Back.
    const struct {
        const char *text;
        const char *rendered;
    } cases[] = {
        {"{{ Front }}|{{\tBack\t}}", "f|b"},
        {"{{type:Back}} {{cloze:Front}} {{hint:Extra}} {{a:b:Front}}", "b f x f"},
        {"{{Fr\nont}}", ""},        // a line break is not trimmed
        {"{{Tags}}{{Deck}}{{#Front}}{{/Front}}{{^Back}}", ""},
        {"{{a b}}", "spaced"},
        {"{{{Front}}}", "{f}"},
        {"{{Front}", "{{Front}"},
        {"{{}}{{Front{{Back}}", "{{}}{{Frontb"},
        {"}}{{", "}}{{"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(substituteAnkiFieldReferences(QString::fromUtf8(entry.text), fields), QString::fromUtf8(entry.rendered))
            << entry.text;
}

// On the question a typed reference marks where the user enters the answer, so its value must not
// appear there; on the answer the same reference is an ordinary field.
TEST(AnkiCardText, ATypedReferenceLeavesTheQuestionAndStaysOnTheAnswer)
{
    const QStringList names{"Front", "Back"};
    const QList<AnkiTemplate> typed{AnkiTemplate{QStringLiteral("{{Front}}\n\n{{type:Back}}"),
                                                 QStringLiteral("{{Front}}\n\n<hr id=answer>\n\n{{type:Back}}")}};
    const auto [question, answer] = renderAnkiCardSides({"Capital of France?", "Paris"}, names, typed, 0);
    EXPECT_EQ(question, QStringLiteral("Capital of France?\n\n")) << "the question must not show its own answer";
    EXPECT_EQ(answer, QStringLiteral("Capital of France?\n\n\n\nParis"));

    // The first typed reference that survives the sections names the field: with Front filled it
    // is Front, but when a section on a missing field is dropped, the one inside it no longer
    // counts and Back is found. White space around the filter is allowed, and further filters may
    // follow it. "typed" is another word than "type", so it hides nothing and the question shows
    // "b".
    const struct {
        const char *qfmt;
        std::optional<QString> field;
        const char *question;
    } cases[] = {
        {"{{Front}} {{type:Back}}", QStringLiteral("Back"), "f "},
        {"{{ type : nc:Back }}", QStringLiteral("Back"), ""},
        {"{{#Front}}{{type:Front}}{{/Front}}{{type:Back}}", QStringLiteral("Front"), ""},
        {"{{#Missing}}{{type:Front}}{{/Missing}}{{type:Back}}", QStringLiteral("Back"), ""},
        {"{{Front}} {{hint:Back}} {{typed:Back}}", std::nullopt, "f b b"},
    };
    for (const auto &entry : cases) {
        // The answer format is empty because only the question format is searched and rendered
        // here.
        const QList<AnkiTemplate> templates{AnkiTemplate{QString::fromUtf8(entry.qfmt), QString()}};
        EXPECT_EQ(ankiTypedAnswerField({"f", "b"}, names, templates, 0), entry.field) << entry.qfmt;
        // Both functions read the same template, so the field reported as typed and the value left
        // out of the question are checked to agree.
        EXPECT_EQ(renderAnkiCardSides({"f", "b"}, names, templates, 0).first, QString::fromUtf8(entry.question)) << entry.qfmt;
    }
}

// Sections are resolved before references are replaced. A "#" section keeps its content when the
// field holds something, and a "^" section when it is empty or missing.
TEST(AnkiCardText, SectionsKeepOrDropTheirContent)
{
    const AnkiFieldMap fields{{"Full", "x"}, {"Space", " "}, {"Empty", ""}};
    // An opening needs a later closing of the same name; without one both markers stay in the text
    // as written. When sections nest, dropping the outer one takes the inner one along, even if
    // the inner field is filled.
    const struct {
        const char *text;
        const char *resolved;
    } cases[] = {
        {"<{{#Full}}in{{/Full}}>", "<in>"},
        {"<{{#Space}}in{{/Space}}>", "<in>"},     // white space is content
        {"<{{#Missing}}in{{/Missing}}>", "<>"},
        {"<{{#Empty}}in{{/Empty}}>", "<>"},
        {"<{{^Missing}}in{{/Missing}}>", "<in>"},
        {"<{{^Full}}in{{/Full}}>", "<>"},
        {"{{#Full}}a\nb{{/Full}}", "a\nb"},       // content spans lines
        {"{{#Full}}a{{/Other}}", "{{#Full}}a{{/Other}}"},
        {"{{/Full}}{{#Full}}a", "{{/Full}}{{#Full}}a"},
        {"{{#Full}}1{{/Full}}{{#Full}}2{{/Full}}", "12"},
        {"{{#Missing}}{{#Full}}in{{/Full}}{{/Missing}}", ""},
        {"{{#Full}}{{#Missing}}in{{/Missing}}{{/Full}}", ""},
        {"{{#Full }}a{{/Full }}", ""},             // the name as written: with its space it names no field
    };
    for (const auto &entry : cases)
        EXPECT_EQ(applyAnkiTemplateSections(QString::fromUtf8(entry.text), fields), QString::fromUtf8(entry.resolved))
            << entry.text;

    // Forty of one kind are resolved; the forty-first keeps its markers for the substitution, which
    // renders them as nothing and keeps the content.
    QString many;
    for (int i = 0; i < 41; ++i)
        many += QStringLiteral("{{#Missing}}c%1{{/Missing}}").arg(i);
    // Missing has no value, so the first forty sections disappear with their content, c0 through
    // c39, and only the last is left whole.
    const QString resolved = applyAnkiTemplateSections(many, fields);
    EXPECT_EQ(resolved, QStringLiteral("{{#Missing}}c40{{/Missing}}"));
    EXPECT_EQ(substituteAnkiFieldReferences(resolved, fields), QStringLiteral("c40"));
}

// Only an hr tag whose id is "answer" is taken out, so an ordinary rule in a field's text
// survives. Every such tag in the text is removed, and what surrounds it is joined without a
// space.
TEST(AnkiCardText, AnswerSeparatorIsRemovedInItsUsualForms)
{
    // Case, either kind of quote, spaces around the equals sign and further attributes don't
    // matter. The tag must be closed by ">", so an unfinished one stays. In the last case the
    // match starts at the first "<hr" and runs to the only ">", which removes everything.
    const struct {
        const char *text;
        const char *cleaned;
    } cases[] = {
        {"a<hr id=answer>b", "ab"},
        {"a<HR class=\"x\" ID = 'ANSWER' data-y>b", "ab"},
        {"a<hr id=\"answer\">b<hr id=answer>c", "abc"},
        {"a<hr>b", "a<hr>b"},
        {"a<hr data-id=answer>b", "ab"},                      // a hyphen bounds the word
        {"a<hr xid=answer>b", "a<hr xid=answer>b"},           // "id" inside a word
        {"a<hrid=answer>b", "a<hrid=answer>b"},
        {"a<hr id=question>b<hr id=answer>", "a<hr id=question>b"},
        {"a<hr id=answer", "a<hr id=answer"},
        {"<hr <hr id=answer>", ""},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(removeAnkiAnswerSeparators(QString::fromUtf8(entry.text)), QString::fromUtf8(entry.cleaned)) << entry.text;
}

// The first field is the question, with its cloze marks and hints left untouched, and the second
// is the answer. If the second is missing or only white space, a fixed sentence stands in so the
// answer isn't blank; without any fields the question is empty.
TEST(AnkiCardText, ClozeSidesTakeTheFieldsAsWritten)
{
    const struct {
        QStringList fields;
        QString question;
        QString answer;
    } cases[] = {
        {{"{{c1::a::hint}} {{c2::b}}", "extra"}, "{{c1::a::hint}} {{c2::b}}", "extra"},
        {{"q", " \n\t"}, "q", "Reveal the cloze deletion."},
        {{"q"}, "q", "Reveal the cloze deletion."},
        {{}, "", "Reveal the cloze deletion."},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(ankiClozeSides(entry.fields), (std::pair<QString, QString>{entry.question, entry.answer}));
}

// Whole tags are compared with their case, so "Tavrel_Cloze" and "tavrel_cloze_x" decide nothing.
TEST(AnkiCardText, ExporterTagsDecideTheKind)
{
    // When several tags are present their order of precedence counts: typed answer wins over
    // cloze, but a cloze tag next to tavrel_mcq gives a basic card. An image tag also comes back
    // as basic.
    const struct {
        QStringList tags;
        InterchangeCardKind kind;
    } cases[] = {
        {{}, InterchangeCardKind::basic},
        {{"tavrel_typed_answer"}, InterchangeCardKind::typedAnswer},
        {{"x", "tavrel_basic_reverse"}, InterchangeCardKind::basicReverse},
        {{"tavrel_cloze"}, InterchangeCardKind::cloze},
        {{"tavrel_cloze", "tavrel_mcq"}, InterchangeCardKind::basic},
        {{"tavrel_cloze", "tavrel_typed_answer"}, InterchangeCardKind::typedAnswer},
        {{"tavrel_image"}, InterchangeCardKind::basic},
        {{"Tavrel_Cloze", "tavrel_cloze_x"}, InterchangeCardKind::basic},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(ankiCardKind(entry.tags), entry.kind) << entry.tags.join(u',').toStdString();
}

TEST(AnkiCardText, AudioBecomesPlaceholdersWithOneWarningEach)
{
    InterchangeImportContext context;
    // Each syntax appears twice, in different case and quoting, followed by an empty name and an
    // unclosed one that must stay as text. A closing audio tag directly after its element is
    // replaced together with it.
    const QString text = QStringLiteral(
        "[sound:a.mp3] x [SOUND:b.mp3] <audio controls src=\"c.ogg\"></audio> <AUDIO src='d.wav'> [sound:] [sound:e");
    EXPECT_EQ(replaceAnkiAudioReferences(text, context),
              QStringLiteral("[Audio unavailable: a.mp3] x [Audio unavailable: b.mp3] [Audio unavailable: c.ogg] "
                             "[Audio unavailable: d.wav] [sound:] [sound:e"));
    QStringList named;
    for (const InterchangeWarning &warning : context.warnings) {
        EXPECT_EQ(warning.severity, InterchangeSeverity::warning);
        // The file name is cut from the message between its curly quotes: first what follows the
        // opening one, then what precedes the closing one.
        named.append(warning.message.section(u'\u201C', 1).section(u'\u201D', 0, 0));
    }
    // The warnings come in the opposite order to the text because each kind is replaced from its
    // last match back to its first.
    EXPECT_EQ(named, (QStringList{"b.mp3", "a.mp3", "d.wav", "c.ogg"})) << "sounds first, each kind from the last";
    EXPECT_EQ(context.warnings.value(0).message,
              QStringLiteral("Audio \u201Cb.mp3\u201D is referenced by this Anki card. Audio cards are not supported in "
                             "this release; a visible placeholder was imported instead."));

    // The source needs quotes, a name that isn't empty, and a place inside the tag itself. Either
    // kind of quote ends it, so 'a"b' gives just "a".
    const struct {
        const char *text;
        const char *replaced;
    } elements[] = {
        {"<audio src=\"x.mp3\" src='y.mp3'>", "[Audio unavailable: y.mp3]"}, // the last source counts
        {"<audio data-src=\"x.mp3\">", "[Audio unavailable: x.mp3]"},     // a hyphen bounds the word
        {"<audio xsrc=\"x.mp3\">", "<audio xsrc=\"x.mp3\">"},
        {"<audio src=x.mp3>", "<audio src=x.mp3>"},                          // unquoted
        {"<audio src=\"\">", "<audio src=\"\">"},
        {"<audio>src=\"x.mp3\"", "<audio>src=\"x.mp3\""},
        {"<audio src='a\"b'>", "[Audio unavailable: a]"},
    };
    for (const auto &entry : elements) {
        // A new context for each case keeps the warnings of one from piling up in the next.
        InterchangeImportContext single;
        EXPECT_EQ(replaceAnkiAudioReferences(QString::fromUtf8(entry.text), single), QString::fromUtf8(entry.replaced))
            << entry.text;
    }
}
