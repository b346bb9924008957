// links: TavrelCore
// check-runs: 200000
// Tokenizes arbitrary bytes as imported card markup. Never fails; tag names come out lowercased and
// non-empty for opening tags, script and style leave no token, and decoding the text of the tokens
// again never crashes.
#include "Interchange/InterchangeHTML.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tavrel;

namespace {

[[noreturn]] void failTokenizer(const char *what)
{
    std::fprintf(stderr, "fuzz_html_tokenizer: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString markup = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::vector<InterchangeHTML::Token> tokens = InterchangeHTML::tokenize(markup);
    for (const InterchangeHTML::Token &token : tokens) {
        switch (token.kind) {
        case InterchangeHTML::Token::Kind::open:
            if (token.text.isEmpty())
                failTokenizer("an opening tag without a name");
            if (token.text == u"script" || token.text == u"style")
                failTokenizer("a script or style element left a token");
            [[fallthrough]];
        case InterchangeHTML::Token::Kind::close:
            if (token.text != token.text.toLower())
                failTokenizer("a tag name is not lowercased");
            for (auto it = token.attributes.constBegin(); it != token.attributes.constEnd(); ++it) {
                if (it.key().isEmpty() || it.key() != it.key().toLower())
                    failTokenizer("an attribute name is empty or not lowercased");
            }
            break;
        case InterchangeHTML::Token::Kind::text:
            (void)InterchangeHTML::decodeEntities(token.text);
            break;
        }
    }
    return 0;
}
