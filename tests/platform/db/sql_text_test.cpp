// Rendering rewritten SQL tokens: tokens a step left side by side never read back as another token.
#include <gtest/gtest.h>

#include "platform/db/src/sql_text.h"

using db::detail::SqlToken;
using db::detail::SqlTokens;
using common::Tok;

namespace {

SqlToken bare(Tok tok, const char* text) {
  SqlToken k;
  k.tok = tok;
  k.text = text;
  return k;  // no gap: as a rewriting step may leave it
}

TEST(SqlRender, TokensWithoutGapsReadBackAsThemselves) {
  struct Case {
    SqlTokens tokens;
    const char* rendered;
  };
  const Case cases[] = {
      {{bare(Tok::Minus, "-"), bare(Tok::Minus, "-"), bare(Tok::IntegerLit, "63")}, "- -63"},
      {{bare(Tok::Slash, "/"), bare(Tok::Asterisk, "*"), bare(Tok::IntegerLit, "2")}, "/ *2"},
      {{bare(Tok::Identifier, "A"), bare(Tok::Identifier, "B")}, "A B"},
      {{bare(Tok::IntegerLit, "1"), bare(Tok::IntegerLit, "2")}, "1 2"},
      {{bare(Tok::StringLit, "'a'"), bare(Tok::StringLit, "'b'")}, "'a' 'b'"},
      {{bare(Tok::QuotedName, "\"A\""), bare(Tok::QuotedName, "\"B\"")}, "\"A\" \"B\""},
      // Nothing is added where the tokens stay apart by themselves.
      {{bare(Tok::Identifier, "T"), bare(Tok::Period, "."), bare(Tok::Identifier, "X")}, "T.X"},
      {{bare(Tok::LParen, "("), bare(Tok::Minus, "-"), bare(Tok::IntegerLit, "1"), bare(Tok::RParen, ")")},
       "(-1)"},
  };
  for (const Case& c : cases) {
    const std::string text = db::detail::render(c.tokens, 0, c.tokens.size(), false);
    EXPECT_EQ(text, c.rendered);
    SqlTokens back;
    ASSERT_TRUE(db::detail::scanSql(text, back).ok()) << text;
    ASSERT_EQ(back.size(), c.tokens.size()) << text;
    for (std::size_t k = 0; k < back.size(); ++k) EXPECT_EQ(back[k].text, c.tokens[k].text) << text;
  }
}

}  // namespace
