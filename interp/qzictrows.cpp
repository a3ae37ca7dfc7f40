// The commands of the table, in creation order: module, condition, keywords
// (id, value parser, condition). Generated from the command list; keep in
// creation order, since the first declared keyword wins a shared prefix.
#include "interp/qzictrows.h"

namespace qz {

namespace {
using K = qzikpkind;
// An id is not tied to one parser: 3 and 5 go through SlashNames here but through Flag in kQzccr
// and kQzcis. The parser belongs to the command and keyword together, so check it when copying an
// entry from another array.
constexpr qzictkw kQzcat[] = {{22, K::SlashNames, kQzictAlways}, {73, K::Flag, kQzictAlways}, {15, K::Flag, kQzictAlways}, {5, K::SlashNames, kQzictAlways}, {3, K::SlashNames, kQzictAlways}, {93, K::SlashNames, kQzictAlways}, {104, K::Flag, kQzictAlways}, {105, K::Flag, kQzictAlways}, {76, K::Flag, kQzictAlways}};
// This is the list of kQzctr without 63, 64 and 65 and with 124 added, 20 - 3 + 1 = 18 entries; a
// keyword meant for both commands has to be added to both arrays. 49 is read as Code in these two
// only, elsewhere as Integer or Integers.
constexpr qzictkw kQzcbr[] = {{37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {75, K::SlashNames, kQzictAlways}, {23, K::Integer, kQzictAlways}, {1, K::Integer, kQzictAlways}, {8, K::Integer, kQzictAlways}, {43, K::Flag, kQzictAlways}, {54, K::Flag, kQzictAlways}, {49, K::Code, kQzictAlways}, {61, K::Flag, kQzictAlways}, {62, K::Flag, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {53, K::Flag, kQzictAlways}, {124, K::SlashNames, kQzictAlways}};
constexpr qzictkw kQzccl[] = {{22, K::SlashNames, kQzictAlways}, {96, K::Flag, kQzictAlways}, {76, K::Flag, kQzictAlways}};
// The run 37, 28, 46, 35, 18 appears in this order in thirteen arrays, so a prefix shared within
// it resolves the same way in each of them. Its parser is SlashNames except in kQzclo and kQzcet.
constexpr qzictkw kQzccm[] = {{22, K::SlashNames, kQzictAlways}, {37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {106, K::Flag, kQzictAlways}};
// The row is limited to host-variable mode, so the keywords need no condition of their own.
// qziinparse compares the module name "qzcco" to wipe the input of a connect line that failed its
// parse; renaming the module in the row alone would stop that wipe.
constexpr qzictkw kQzcco[] = {{15, K::SlashNames, kQzictAlways}, {71, K::Flag, kQzictAlways}, {97, K::SlashNames, kQzictAlways}};
// Nine of the twenty keywords carry kQzictHost, so a session outside host-variable mode gets the
// command with the other eleven. The nine stand first and therefore win any prefix they share with
// the rest, which means the same abbreviation can name a different keyword in the two modes.
constexpr qzictkw kQzccr[] = {{10, K::SlashNames, kQzictHost}, {20, K::Integer, kQzictHost}, {111, K::SlashNames, kQzictHost}, {26, K::SlashNames, kQzictHost}, {34, K::Integer, kQzictHost}, {41, K::Integer, kQzictHost}, {13, K::SlashNames, kQzictHost}, {94, K::SlashNames, kQzictHost}, {65, K::Halvec, kQzictHost}, {73, K::Flag, kQzictAlways}, {22, K::SlashNames, kQzictAlways}, {15, K::Flag, kQzictAlways}, {5, K::Flag, kQzictAlways}, {3, K::Flag, kQzictAlways}, {76, K::Flag, kQzictAlways}, {42, K::SlashNames, kQzictAlways}, {86, K::Flag, kQzictAlways}, {93, K::SlashNames, kQzictAlways}, {71, K::Flag, kQzictAlways}, {112, K::Flag, kQzictAlways}};
// Without host-variable mode 6, 10, 26 and 13 drop out and 33 follows directly on 22, leaving 13
// of 17 keywords. 1, 8 and 49 go through Integers, where kQzcli uses Integer for the same ids.
constexpr qzictkw kQzcdl[] = {{37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {1, K::Integers, kQzictAlways}, {8, K::Integers, kQzictAlways}, {49, K::Integers, kQzictAlways}, {22, K::SlashNames, kQzictAlways}, {6, K::SlashNames, kQzictHost}, {10, K::SlashNames, kQzictHost}, {26, K::SlashNames, kQzictHost}, {13, K::SlashNames, kQzictHost}, {33, K::Flag, kQzictAlways}, {93, K::SlashNames, kQzictAlways}};
// 93 is a Flag here and SlashNames in the other arrays that have it. 100 and 102 use DotNames
// although the name lists before them use SlashNames.
constexpr qzictkw kQzcde[] = {{37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {22, K::SlashNames, kQzictAlways}, {1, K::Integers, kQzictAlways}, {8, K::Integers, kQzictAlways}, {49, K::Integers, kQzictAlways}, {33, K::Flag, kQzictAlways}, {24, K::SlashNames, kQzictAlways}, {30, K::SlashNames, kQzictAlways}, {51, K::SlashNames, kQzictAlways}, {81, K::Flag, kQzictAlways}, {93, K::Flag, kQzictAlways}, {100, K::DotNames, kQzictAlways}, {102, K::DotNames, kQzictAlways}, {108, K::Flag, kQzictAlways}, {113, K::Flag, kQzictAlways}};
constexpr qzictkw kQzcdt[] = {{22, K::SlashNames, kQzictAlways}};
constexpr qzictkw kQzcds[] = {{1, K::Integers, kQzictAlways}, {8, K::Integers, kQzictAlways}, {49, K::Integers, kQzictAlways}, {50, K::Flag, kQzictAlways}, {107, K::Flag, kQzictAlways}, {108, K::Flag, kQzictAlways}, {110, K::Flag, kQzictAlways}, {123, K::Flag, kQzictAlways}, {76, K::Flag, kQzictAlways}};
// Same as kQzcds with 63 put in before 123; the other nine entries agree in id, parser and order,
// so a change to one array usually concerns the other.
constexpr qzictkw kQzcen[] = {{1, K::Integers, kQzictAlways}, {8, K::Integers, kQzictAlways}, {49, K::Integers, kQzictAlways}, {50, K::Flag, kQzictAlways}, {107, K::Flag, kQzictAlways}, {108, K::Flag, kQzictAlways}, {110, K::Flag, kQzictAlways}, {63, K::Flag, kQzictAlways}, {123, K::Flag, kQzictAlways}, {76, K::Flag, kQzictAlways}};
constexpr qzictkw kQzcex[] = {{37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {42, K::SlashNames, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {22, K::SlashNames, kQzictAlways}, {17, K::SlashNames, kQzictAlways}, {87, K::Flag, kQzictAlways}, {90, K::Flag, kQzictAlways}, {77, K::Flag, kQzictAlways}, {121, K::Flag, kQzictAlways}};
constexpr qzictkw kQzcxc[] = {{37, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}};
// Identical to kQzcrk, entry for entry.
constexpr qzictkw kQzcgr[] = {{22, K::SlashNames, kQzictAlways}, {75, K::SlashNames, kQzictAlways}};
// 44 and 7 stand ahead of the run that starts at 37, while the other arrays holding both put them
// after it. Moving them would change which keyword wins if their words share a prefix with one in
// that run.
constexpr qzictkw kQzcge[] = {{79, K::Flag, kQzictAlways}, {80, K::Flag, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {22, K::SlashNames, kQzictAlways}, {17, K::SlashNames, kQzictAlways}, {106, K::Flag, kQzictAlways}, {24, K::Flag, kQzictAlways}};
constexpr qzictkw kQzche[] = {{83, K::SlashNames, kQzictAlways}, {84, K::Flag, kQzictAlways}};
// 7 comes before 44 here and after it in the other arrays that have both, so a prefix common to
// the two words would go to 7 for this command alone.
constexpr qzictkw kQzcis[] = {{37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {7, K::Flag, kQzictAlways}, {44, K::Flag, kQzictAlways}, {87, K::Flag, kQzictAlways}, {5, K::Flag, kQzictAlways}, {3, K::Flag, kQzictAlways}, {12, K::Flag, kQzictAlways}, {14, K::SlashNames, kQzictAlways}, {33, K::Flag, kQzictAlways}, {22, K::SlashNames, kQzictAlways}, {93, K::SlashNames, kQzictAlways}, {79, K::Flag, kQzictAlways}, {85, K::Flag, kQzictAlways}, {109, K::Flag, kQzictAlways}, {76, K::Flag, kQzictAlways}, {98, K::Flag, kQzictAlways}};
constexpr qzictkw kQzcin[] = {{17, K::SlashNames, kQzictAlways}, {16, K::Flag, kQzictAlways}, {71, K::Flag, kQzictAlways}, {76, K::Flag, kQzictAlways}};
// listHere in qziin.cpp builds its line from this command's word and keyword 54 to show where
// stored code stopped. Without 54 here that line would no longer parse as intended.
constexpr qzictkw kQzcli[] = {{37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {75, K::SlashNames, kQzictAlways}, {23, K::Integer, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {1, K::Integer, kQzictAlways}, {8, K::Integer, kQzictAlways}, {49, K::Integer, kQzictAlways}, {43, K::Flag, kQzictAlways}, {54, K::Flag, kQzictAlways}, {53, K::Flag, kQzictAlways}};
constexpr qzictkw kQzclo[] = {{17, K::SlashNames, kQzictAlways}, {37, K::DotNames, kQzictAlways}, {28, K::DotNames, kQzictAlways}, {46, K::DotNames, kQzictAlways}, {35, K::DotNames, kQzictAlways}, {18, K::DotNames, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {22, K::SlashNames, kQzictAlways}, {76, K::Flag, kQzictAlways}, {90, K::Flag, kQzictAlways}, {93, K::SlashNames, kQzictAlways}};
constexpr qzictkw kQzclg[] = {{17, K::SlashNames, kQzictAlways}, {61, K::Flag, kQzictAlways}, {62, K::Flag, kQzictAlways}, {72, K::Flag, kQzictAlways}, {32, K::Flag, kQzictAlways}};
constexpr qzictkw kQzcop[] = {{22, K::SlashNames, kQzictAlways}, {73, K::Flag, kQzictAlways}, {15, K::Flag, kQzictAlways}, {93, K::SlashNames, kQzictAlways}};
// Two conditions combine for 4: the row needs host-variable mode and the keyword the named-session
// switch. Host-variable mode alone gives the command with 76 only, and the switch alone gives no
// command at all.
constexpr qzictkw kQzcqu[] = {{76, K::Flag, kQzictAlways}, {4, K::Flag, kQzictNamed}};
constexpr qzictkw kQzcrn[] = {{22, K::SlashNames, kQzictAlways}, {48, K::SlashNames, kQzictAlways}};
constexpr qzictkw kQzcrs[] = {{67, K::Integer, kQzictAlways}};
constexpr qzictkw kQzcrv[] = {{22, K::SlashNames, kQzictAlways}};
constexpr qzictkw kQzcrk[] = {{22, K::SlashNames, kQzictAlways}, {75, K::SlashNames, kQzictAlways}};
// 15 precedes 73 here, the reverse of kQzcat, kQzccr and kQzcop.
constexpr qzictkw kQzcsa[] = {{22, K::SlashNames, kQzictAlways}, {97, K::SlashNames, kQzictAlways}, {15, K::Flag, kQzictAlways}, {73, K::Flag, kQzictAlways}, {76, K::Flag, kQzictAlways}, {79, K::Flag, kQzictAlways}, {85, K::Flag, kQzictAlways}, {109, K::Flag, kQzictAlways}};
constexpr qzictkw kQzcet[] = {{53, K::Flag, kQzictAlways}, {93, K::SlashNames, kQzictAlways}, {57, K::Integer, kQzictAlways}, {55, K::Flag, kQzictAlways}, {56, K::Flag, kQzictAlways}, {59, K::Flag, kQzictAlways}, {60, K::Flag, kQzictAlways}, {37, K::DotNames, kQzictAlways}, {28, K::DotNames, kQzictAlways}, {46, K::DotNames, kQzictAlways}, {35, K::DotNames, kQzictAlways}, {18, K::DotNames, kQzictAlways}, {58, K::Integer, kQzictAlways}};
// The longest list, 24 entries, all of them Flag. 75 is among them, though the other arrays that
// have it read it as SlashNames.
constexpr qzictkw kQzcsh[] = {{78, K::Flag, kQzictAlways}, {75, K::Flag, kQzictAlways}, {38, K::Flag, kQzictAlways}, {29, K::Flag, kQzictAlways}, {47, K::Flag, kQzictAlways}, {36, K::Flag, kQzictAlways}, {19, K::Flag, kQzictAlways}, {122, K::Flag, kQzictAlways}, {120, K::Flag, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {21, K::Flag, kQzictAlways}, {2, K::Flag, kQzictAlways}, {9, K::Flag, kQzictAlways}, {66, K::Flag, kQzictAlways}, {25, K::Flag, kQzictAlways}, {31, K::Flag, kQzictAlways}, {52, K::Flag, kQzictAlways}, {45, K::Flag, kQzictAlways}, {53, K::Flag, kQzictAlways}, {95, K::Flag, kQzictAlways}, {90, K::Flag, kQzictAlways}, {77, K::Flag, kQzictAlways}, {121, K::Flag, kQzictAlways}};
// 48 is a Flag here but SlashNames in kQzcrn.
constexpr qzictkw kQzcst[] = {{58, K::Integer, kQzictAlways}, {68, K::Flag, kQzictAlways}, {69, K::Flag, kQzictAlways}, {70, K::Flag, kQzictAlways}, {48, K::Flag, kQzictAlways}, {37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {23, K::Integer, kQzictAlways}, {43, K::Flag, kQzictAlways}, {1, K::Integer, kQzictAlways}, {8, K::Integer, kQzictAlways}, {49, K::Integer, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}};
constexpr qzictkw kQzcsr[] = {{37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {103, K::SlashNames, kQzictAlways}};
// The only command whose row asks for both host-variable mode and the named-session switch. When
// the switch is off, namedOnly in qziin.cpp finds this row by its condition, so typing at least
// three letters of its word reports kQziinNamedOnly rather than an unknown command.
constexpr qzictkw kQzcte[] = {{114, K::Flag, kQzictAlways}, {115, K::SlashNames, kQzictAlways}, {116, K::SlashNames, kQzictAlways}, {117, K::Flag, kQzictAlways}, {118, K::SlashNames, kQzictAlways}, {104, K::Flag, kQzictAlways}, {76, K::Flag, kQzictAlways}};
constexpr qzictkw kQzctr[] = {{37, K::SlashNames, kQzictAlways}, {28, K::SlashNames, kQzictAlways}, {46, K::SlashNames, kQzictAlways}, {35, K::SlashNames, kQzictAlways}, {18, K::SlashNames, kQzictAlways}, {75, K::SlashNames, kQzictAlways}, {23, K::Integer, kQzictAlways}, {1, K::Integer, kQzictAlways}, {8, K::Integer, kQzictAlways}, {43, K::Flag, kQzictAlways}, {54, K::Flag, kQzictAlways}, {63, K::Flag, kQzictAlways}, {64, K::Flag, kQzictAlways}, {49, K::Code, kQzictAlways}, {61, K::Flag, kQzictAlways}, {62, K::Flag, kQzictAlways}, {44, K::Flag, kQzictAlways}, {7, K::Flag, kQzictAlways}, {65, K::Code, kQzictAlways}, {53, K::Flag, kQzictAlways}};
}  // namespace

// The span points at a function-local static, and its keyword spans at namespace-scope arrays, so
// callers may keep either for the life of the program.
std::span<const qzictrow> qzictrows() {
  // This order, not that of the arrays above, is the creation order. An empty {} gives a command
  // without keywords, as for qzcdi and qzcgo. A module name must match its entry in qzictexecute
  // exactly, and it also forms the codes under which the command's word and help are looked up.
  static const qzictrow rows[] = {
    {"qzcat", kQzictAlways, kQzcat},
    {"qzcbr", kQzictAlways, kQzcbr},
    {"qzccl", kQzictAlways, kQzccl},
    {"qzccm", kQzictAlways, kQzccm},
    {"qzcco", kQzictHost, kQzcco},
    {"qzccr", kQzictAlways, kQzccr},
    {"qzcdl", kQzictAlways, kQzcdl},
    {"qzcde", kQzictAlways, kQzcde},
    {"qzcdt", kQzictAlways, kQzcdt},
    {"qzcds", kQzictAlways, kQzcds},
    {"qzcdi", kQzictHost, {}},
    {"qzcen", kQzictAlways, kQzcen},
    {"qzcex", kQzictAlways, kQzcex},
    {"qzcxc", kQzictHost, kQzcxc},
    {"qzcgr", kQzictAlways, kQzcgr},
    {"qzcge", kQzictAlways, kQzcge},
    {"qzcgo", kQzictAlways, {}},
    {"qzche", kQzictAlways, kQzche},
    {"qzcis", kQzictAlways, kQzcis},
    {"qzcin", kQzictAlways, kQzcin},
    {"qzcli", kQzictAlways, kQzcli},
    {"qzclo", kQzictAlways, kQzclo},
    {"qzclg", kQzictAlways, kQzclg},
    {"qzcop", kQzictAlways, kQzcop},
    {"qzcqu", kQzictHost, kQzcqu},
    {"qzcrn", kQzictAlways, kQzcrn},
    {"qzcrs", kQzictAlways, kQzcrs},
    {"qzcrv", kQzictAlways, kQzcrv},
    {"qzcrk", kQzictAlways, kQzcrk},
    {"qzcsa", kQzictAlways, kQzcsa},
    {"qzcet", kQzictAlways, kQzcet},
    {"qzcsh", kQzictAlways, kQzcsh},
    {"qzcst", kQzictAlways, kQzcst},
    {"qzcsr", kQzictAlways, kQzcsr},
    {"qzcte", kQzictHostNamed, kQzcte},
    {"qzctr", kQzictAlways, kQzctr},
  };
  // The length follows from the initializer, so a new row needs no count here; the 36 reserved in
  // qzictcreate is only a capacity, and a longer table would still grow correctly.
  return rows;
}

}  // namespace qz
