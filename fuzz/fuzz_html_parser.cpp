// links: TavrelCore
// check-runs: 120000
// Parses arbitrary bytes as imported card markup into a tree. Never fails; every text token becomes
// one text node, no element has more children than tokens exist, and the tree is never deeper than
// the reader's bound.
#include "Interchange/InterchangeHTML.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tavrel;

namespace {

[[noreturn]] void failParser(const char *what)
{
    std::fprintf(stderr, "fuzz_html_parser: %s\n", what);
    std::abort();
}

struct TreeShape {
    std::size_t texts = 0;
    std::size_t elements = 0;
    int depth = 0;
};

void measure(const std::vector<InterchangeHTML::Node> &nodes, int depth, TreeShape &shape)
{
    for (const InterchangeHTML::Node &node : nodes) {
        if (node.asText()) {
            ++shape.texts;
            continue;
        }
        ++shape.elements;
        shape.depth = std::max(shape.depth, depth + 1);
        measure(node.asElement()->children, depth + 1, shape);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString markup = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::vector<InterchangeHTML::Token> tokens = InterchangeHTML::tokenize(markup);
    const std::vector<InterchangeHTML::Node> nodes = InterchangeHTML::parse(tokens);
    std::size_t textTokens = 0;
    std::size_t openTokens = 0;
    for (const InterchangeHTML::Token &token : tokens) {
        textTokens += token.kind == InterchangeHTML::Token::Kind::text ? 1 : 0;
        openTokens += token.kind == InterchangeHTML::Token::Kind::open ? 1 : 0;
    }
    TreeShape shape;
    measure(nodes, 0, shape);
    if (shape.texts != textTokens)
        failParser("a text token was lost or duplicated");
    if (shape.elements > openTokens)
        failParser("more elements than opening tags");
    if (shape.depth > InterchangeHTML::maximumDepth)
        failParser("the tree is deeper than its bound");
    if (!(InterchangeHTML::parse(tokens) == nodes))
        failParser("parsing is not deterministic");
    return 0;
}
