#pragma once

// Turns the node tree of one imported card field into the blocks of a card side: paragraphs,
// headings, quotes, formulas, images, dividers, code blocks, lists and tables (the last carried as an
// unsupported "table" block with its rows as JSON). Inline tags and style attributes become marks,
// formulas typed between the usual delimiters become inline formulas, and images are looked up in the
// import's media through its context, which collects a warning for each one missing. Never fails; an
// element without a rule is transparent. One builder serves one side on one thread.

#include "CardContent/CardContentDocument.h"
#include "CardContent/RichText.h"
#include "Interchange/InterchangeHTML.h"
#include "Interchange/InterchangeImportContext.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tavrel {

class HTMLDocumentBuilder {
public:
    HTMLDocumentBuilder(const InterchangeMediaMap &media, InterchangeImportContext &context, bool inlineOnly);

    // The blocks of one field's markup: tokenized, parsed, visited with no marks, flushed.
    [[nodiscard]] static QList<CardBlock> blocksOf(QStringView markup, const InterchangeMediaMap &media,
                                                   InterchangeImportContext &context);

    void visit(const std::vector<InterchangeHTML::Node> &nodes, const TextMarkSet &marks);
    void visitElement(const QString &name, const InterchangeHTML::Attributes &attributes,
                      const std::vector<InterchangeHTML::Node> &children, const TextMarkSet &marks);
    void appendText(const QString &text, const TextMarkSet &marks);
    void appendRun(InlineRun run);
    // Ends the block being built: a block in block mode, collected runs in inline-only mode.
    void flushRuns();

    [[nodiscard]] const QList<CardBlock> &blocks() const { return m_blocks; }
    [[nodiscard]] const std::vector<InlineRun> &collected() const { return m_collected; }

    // Empty spans dropped, the first span's leading and the last span's trailing spaces removed.
    [[nodiscard]] static std::vector<InlineRun> normalizedRuns(std::vector<InlineRun> runs);
    // The marks of a style attribute added to `marks` (a style never removes one).
    [[nodiscard]] static TextMarkSet applyingStyle(const std::optional<QString> &style, const TextMarkSet &marks);
    // Text as written, with line feeds for "br" and before "div", "p", "li" and "tr".
    [[nodiscard]] static QString textContent(const std::vector<InterchangeHTML::Node> &nodes);
    [[nodiscard]] static QString collapseWhitespace(const QString &text);
    // The text split into spans and inline formulas at the five formula delimiters, in linear time.
    [[nodiscard]] static std::vector<InlineRun> textRuns(const QString &text, const TextMarkSet &marks);
    [[nodiscard]] static std::optional<QString> cssColor(const QString &value);
    [[nodiscard]] static bool isBoldWeight(const QString &value);
    [[nodiscard]] static std::optional<TextAlignment> textAlignment(const std::optional<QString> &style);
    [[nodiscard]] static QString scriptText(const QString &text, bool superscript);
    [[nodiscard]] static QHash<QString, QString> styleDeclarations(const QString &style);
    [[nodiscard]] static QString imageFileName(const QString &source);
    // Whether a link target may become a link mark: http, https, mailto or a relative reference.
    [[nodiscard]] static std::optional<QString> linkTarget(const QString &href);
    // Without blank lines (spaces and tabs only) at both ends.
    [[nodiscard]] static QString trimmingBlankLines(const QString &text);
    [[nodiscard]] static std::optional<QString> codeLanguage(const std::vector<InterchangeHTML::Node> &nodes);
    // The set with every mark of the same kind removed, then `mark` inserted.
    [[nodiscard]] static TextMarkSet addingMark(const TextMarkSet &marks, const TextMark &mark);

private:
    enum class PendingKind { paragraph, heading, quote };
    struct Pending {
        PendingKind kind = PendingKind::paragraph;
        std::int64_t level = 1;
    };

    void visitContainer(const InterchangeHTML::Attributes &attributes, const std::vector<InterchangeHTML::Node> &children,
                        const TextMarkSet &marks, std::optional<TextAlignment> forcedAlignment);
    void visitPushing(Pending pending, const InterchangeHTML::Attributes &attributes,
                      const std::vector<InterchangeHTML::Node> &children, const TextMarkSet &marks);
    void appendImage(const InterchangeHTML::Attributes &attributes);
    void appendBlock(BlockKind kind);

    // Lists, tables and code blocks.
    void appendCodeBlock(const std::vector<InterchangeHTML::Node> &children);
    void appendList(const std::vector<InterchangeHTML::Node> &children, bool ordered, const TextMarkSet &marks);
    void appendTable(const std::vector<InterchangeHTML::Node> &children, const TextMarkSet &marks);
    [[nodiscard]] std::vector<ListItem> listItems(const std::vector<InterchangeHTML::Node> &children,
                                                  const TextMarkSet &marks, int depth);
    // The runs of a fresh inline-only builder over the nodes.
    [[nodiscard]] std::vector<InlineRun> inlineContent(const std::vector<InterchangeHTML::Node> &nodes,
                                                       const TextMarkSet &marks);

    const InterchangeMediaMap &m_media;
    InterchangeImportContext &m_context;
    bool m_inlineOnly;
    QList<CardBlock> m_blocks;
    std::vector<InlineRun> m_runs;
    std::vector<InlineRun> m_collected;
    std::vector<Pending> m_kinds;
    TextAlignment m_alignment = TextAlignment::leading;
    QHash<QUuid, QString> m_altTexts;
};

} // namespace tavrel
