// Java classes in the catalog: their bytes, read and checked on storing, the
// short names that stand for long class names, and the classes a source
// compiles to.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "connection.h"
#include "java_classfile.h"

namespace db::err {
inline constexpr int kBadClassFile = 29533;     // class-file bytes that cannot be read
inline constexpr int kJavaUnavailable = 29549;  // no Java compiler for a Java source
}  // namespace db::err

namespace db::detail {

// Object names of at most this many bytes are stored as they are; a longer
// Java name is stored under a short name that SYS.JAVA_NAMES maps to it.
inline constexpr std::size_t kJavaNameLimit = 30;

// The name a Java object is stored under, making its JAVA_NAMES row when a
// short name has to stand for it.
Status javaStoredName(Connection& c, const std::string& longName, std::string& stored);
// The stored name of a name as written (a long name's short one, if any).
std::string javaLookupName(Connection& c, const std::string& name);
// Drops the JAVA_NAMES rows no object uses any more.
Status forgetUnusedJavaNames(Connection& c);

// Stores a class file as a JAVA CLASS object of `owner`. Malformed bytes
// give kBadClassFile and store nothing. `sourceId` is the JAVA SOURCE the
// class was compiled from (0: given as bytes). A class of the same name is
// replaced when `replace` is set, or when it came from the same source.
// `name` receives the class's internal name.
Status storeJavaClass(Connection& c, const std::string& owner, std::span<const std::uint8_t> bytes,
                      bool replace, long long sourceId, std::string& name);

// Drops the classes compiled from a source.
Status dropClassesOfSource(Connection& c, long long sourceId);

// Keeps the resolver text a Java object was given ("((pattern schema) ...)"
// as written); an empty one removes it. kNoSuchObject when there is no such object.
Status setJavaResolver(Connection& c, const std::string& owner, const std::string& name, const std::string& type,
                       const std::string& resolver);

// Reads a stored class's bytes back (for ALTER ... RESOLVE and reflection).
Status loadJavaClass(Connection& c, long long objectId, JavaClassFile& out);

}  // namespace db::detail
