/*
 * Feeds parseConnectString a table of user/password@database texts and compares each ConnectSpec
 * field, keeping an absent part apart from an empty one. A text with no user but a slash asks for
 * external logon, and only the first @ splits off the database, so a/b@c@d names database c@d.
 */
#include <gtest/gtest.h>

#include "db/connect_string.h"

using namespace db;

TEST(ConnectString, Parts) {
  struct Case {
    const char* text;
    bool ok, external;
    const char* user;
    const char* password;  // nullptr: absent
    const char* database;  // nullptr: absent
  } cases[] = {
      {"scott/tiger@prod", true, false, "scott", "tiger", "prod"},
      {"scott/tiger", true, false, "scott", "tiger", nullptr},
      {"/", true, true, "", nullptr, nullptr},
      {"/@prod", true, true, "", nullptr, "prod"},
      {"scott/", true, false, "scott", "", nullptr},
      {"scott/@prod", true, false, "scott", "", "prod"},
      {"a/b@c@d", true, false, "a", "b", "c@d"},
      {"", false, false, "", nullptr, nullptr},
      {"scott", false, false, "", nullptr, nullptr},
      {"/x", false, false, "", nullptr, nullptr},
      {"/@", false, false, "", nullptr, nullptr},
      {"//", false, false, "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ConnectSpec spec;
    Status st = parseConnectString(c.text, spec);
    ASSERT_EQ(st.ok(), c.ok);
    // A refused text is judged by its error number alone; the fields of spec are not looked at.
    if (!c.ok) {
      EXPECT_EQ(st.number, err::kBadConnectString);
      continue;
    }
    EXPECT_EQ(spec.external, c.external);
    EXPECT_EQ(spec.user, c.user);
    if (c.password) {
      EXPECT_EQ(std::string_view(spec.password.data(), spec.password.size()), c.password);
    } else {
      EXPECT_EQ(spec.password.data(), nullptr);
    }
    EXPECT_EQ(spec.hasDatabase, c.database != nullptr);
    if (c.database) {
      EXPECT_EQ(spec.database, c.database);
    }
  }
}

TEST(ConnectString, ErrorNeverQuotesTheText) {
  ConnectSpec spec;
  // With no slash the text is refused, and it could be a password typed alone, so the rendered
  // message must not repeat it.
  Status st = parseConnectString("secretpassword", spec);
  EXPECT_EQ(st.number, err::kBadConnectString);
  EXPECT_EQ(st.render().find("secretpassword"), std::string::npos);
}
