// What the database tells about the Java it stores, read from the stored
// objects themselves: a class's modifiers, supers, fields and methods from
// its class-file bytes, a Java source's text in chunks, a Java object's
// resolver. Only objects the session user may see are answered; any other
// name is answered as absent (err::kNoSuchObject).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/status.h"

namespace db {

class Session;

// Field flags: 0x1 static.
// Method flags: 0x1 constructor, 0x2 abstract, 0x4 static.
// Class properties: 0x1 the class has a public static void main(String[]).
struct JavaFieldInfo {
  std::string name;
  std::string type;        // as Java source writes it: "int", "java.lang.String[]"
  std::string descriptor;  // as the class file writes it: "[Ljava/lang/String;"
  std::string modifierText;
  std::int32_t modifiers = 0;
  std::int32_t flags = 0;
};

struct JavaMethodInfo {
  std::string name;        // a constructor is named by its class's simple name
  std::string returnType;  // empty for a constructor
  std::string descriptor;
  std::string modifierText;
  std::int32_t modifiers = 0;
  std::int32_t flags = 0;
  std::string parameters;  // "(int, java.lang.String)"
  std::string exceptions;  // "java.io.IOException, java.lang.Exception"; empty when none
};

struct JavaClassInfo {
  std::string name;        // internal: "a/b/C"
  std::string superclass;  // "java.lang.Object"; empty for none
  std::vector<std::string> interfaces;
  std::string modifierText;
  std::int32_t modifiers = 0;  // the class's access flags as Java reflection gives them (0x200 interface)
  std::int32_t properties = 0;
  std::vector<JavaFieldInfo> fields;    // in the class file's order, synthetic ones left out
  std::vector<JavaMethodInfo> methods;  // likewise, without static initialisers
};

// The JAVA CLASS of `owner` whose name (long or stored) is `name`.
Status describeJavaClass(Session& session, std::string_view owner, std::string_view name, JavaClassInfo& out);

// The text of the JAVA SOURCE `owner`.`name` (long or stored name).
Status javaSourceText(Session& session, std::string_view owner, std::string_view name, std::string& out);
// Pieces of at most this many bytes, never cut inside a character.
inline constexpr std::size_t kJavaChunkBytes = 4000;
std::vector<std::string_view> javaSourceChunks(std::string_view text);

// The resolver of a Java object of that type ("JAVA SOURCE", "JAVA CLASS"),
// "((pattern schema) ...)"; empty when it was given none.
Status javaResolver(Session& session, std::string_view owner, std::string_view name, std::string_view type,
                    std::string& out);

// Java's words for modifier bits, in Java's order; `mask` keeps the bits
// that mean something for the kind of member.
std::string javaModifierText(std::int32_t modifiers);

}  // namespace db
