// Class files of the Java virtual machine, read from their documented byte
// layout: the constant pool, the class's flags, this and super class,
// interfaces, fields and methods with their descriptors, and each method's
// Exceptions attribute. Needs nothing but the standard library, so the fuzz
// target builds it alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace db::detail {

struct JavaMember {
  std::uint16_t access = 0;
  std::string name;                     // UTF-8
  std::string descriptor;               // as written: "(I[Ljava/lang/String;)V"
  std::vector<std::string> exceptions;  // internal names from the Exceptions attribute
};

struct JavaClassFile {
  std::uint16_t minor = 0, major = 0;
  std::uint16_t access = 0;
  std::string name;       // internal name: "a/b/C"
  std::string superName;  // empty only for java/lang/Object and module-info
  std::vector<std::string> interfaces;
  std::vector<JavaMember> fields, methods;
};

// Reads a whole class file. On malformed bytes returns false and says what
// is wrong in `error` (with the byte offset where it applies).
bool readJavaClass(std::span<const std::uint8_t> bytes, JavaClassFile& out, std::string& error);

// Whether a text is a valid internal class name (a/b/C: parts joined by '/',
// none empty, none holding '.', ';', '[' or '/').
bool validJavaClassName(std::string_view name);

}  // namespace db::detail
