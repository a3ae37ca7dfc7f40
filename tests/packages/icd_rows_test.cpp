// Each package's native rows, as its compiled images bind them, against the
// packages' tables (row order, subprogram and native name).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/symbols.h"
#include "packages/builtin/bltcatalog.h"
#include "packages/builtin/bltsession.h"

namespace builtin {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// JNI's families: rows 0-79 of its table, then the package's own calls by
// method id (rows 80-90).
Rows jniRows() {
  // Lowers A to Z by arithmetic, so the result does not depend on the locale. It turns the type
  // words into the native names' spelling: BYTE gives qzdjnaddbytearg.
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
  };
  // A row's number is its index in r, so the order of the appends below is itself under test.
  // These three are rows 0 to 2.
  Rows r = {{"I_CREATE_ARG_LIST", "qzdjncreatearglist"},
            {"I_DESTROY_ARG_LIST", "qzdjndestroyarglist"},
            {"I_ADD_OBJECT_ARG", "qzdjnaddobjectarg"}};
  // Rows 3 to 11. STRING and BOOLEAN stand in the middle here, an order that none of the three
  // lists below has, hence a list of its own.
  for (const char* t : {"BYTE", "CHAR", "SHORT", "STRING", "BOOLEAN", "INT", "LONG", "FLOAT", "DOUBLE"})
    r.emplace_back(std::string("I_ADD_") + t + "_ARG", "qzdjnadd" + lower(t) + "arg");
  r.insert(r.end(), {{"I_GET_CLASS", "qzdjngetclass"}, {"I_GET_FIELD", "qzdjngetfield"},
                     {"I_GET_METHOD", "qzdjngetmethod"}});
  // The field families without a 2 have STRING and BOOLEAN last; those with a 2 have them right
  // after OBJECT. So I_GET_STRING_FIELD is row 15 + 8 = 23, but I_GET_STRING_FIELD2 is row 48 + 1
  // = 49. Merging the two lists would break the row order.
  const char* byId[] = {"OBJECT", "BYTE", "CHAR", "SHORT", "INT", "LONG", "FLOAT", "DOUBLE", "STRING", "BOOLEAN"};
  const char* byName[] = {"OBJECT", "STRING", "BOOLEAN", "BYTE", "CHAR", "SHORT", "INT", "LONG", "FLOAT", "DOUBLE"};
  // All three call families share this order. VOID makes it eleven entries against ten for the
  // fields, as a method may return nothing.
  const char* calls[] = {"VOID", "OBJECT", "BYTE", "CHAR", "SHORT", "INT", "LONG", "FLOAT", "DOUBLE", "STRING", "BOOLEAN"};
  // Rows 15 to 24, followed by the setters in the same order as rows 25 to 34.
  for (const char* t : byId) r.emplace_back(std::string("I_GET_") + t + "_FIELD", "qzdjnget" + lower(t) + "field");
  for (const char* t : byId) r.emplace_back(std::string("I_SET_") + t + "_FIELD", "qzdjnset" + lower(t) + "field");
  for (const char* t : calls) r.emplace_back(std::string("I_CALL_") + t + "_METHOD", "qzdjncall" + lower(t) + "method");
  // Rows 46 and 47 stand between the families without a 2 and those with one, so they are appended
  // singly.
  r.emplace_back("I_NEW_OBJECT", "qzdjnnewobject");
  r.emplace_back("I_ADD_OBJECT_ARG2", "qzdjnaddobjectarg2");
  for (const char* t : byName) r.emplace_back(std::string("I_GET_") + t + "_FIELD2", "qzdjnget" + lower(t) + "field2");
  for (const char* t : byName) r.emplace_back(std::string("I_SET_") + t + "_FIELD2", "qzdjnset" + lower(t) + "field2");
  // Rows 68 to 78; I_NEW_OBJECT2 then closes the table's own part as row 79.
  for (const char* t : calls) r.emplace_back(std::string("I_CALL_") + t + "_METHOD2", "qzdjncall" + lower(t) + "method2");
  r.emplace_back("I_NEW_OBJECT2", "qzdjnnewobject2");
  // Rows 80 to 90. These subprograms have no I_ prefix and their natives end in 3:
  // CALL_VOID_METHOD binds qzdjncallvoidmethod3, while I_CALL_VOID_METHOD in row 35 binds
  // qzdjncallvoidmethod.
  for (const char* t : calls) r.emplace_back(std::string("CALL_") + t + "_METHOD", "qzdjncall" + lower(t) + "method3");
  return r;
}

// QNT_JAVA's rows 0-36.
Rows javaRows() {
  // Rows 0 to 7 are written out because they follow no pattern by type; the three loops below add
  // the other 29.
  Rows r = {{"I_NEW_GLOBAL_REF", "qzdjvnewglobalref"}, {"I_DELETE_GLOBAL_REF", "qzdjvdeleteglobalref"},
            {"I_LAST_EXCEPTION", "qzdjvlastexception"}, {"I_CLEAR_EXCEPTION", "qzdjvclearexception"},
            {"I_LAST_ERROR", "qzdjvlasterror"},         {"I_CLEAR_ERROR", "qzdjvclearerror"},
            {"I_GET_ARRAY_LENGTH", "qzdjvgetarraylength"}, {"I_NEW_OBJECT_ARRAY", "qzdjvnewobjectarray"}};
  const std::pair<const char*, const char*> types[] = {
      {"OBJECT", "object"}, {"BYTE", "byte"}, {"CHAR", "char"},     {"SHORT", "short"},   {"INT", "int"},
      {"LONG", "long"},     {"FLOAT", "float"}, {"DOUBLE", "double"}, {"STRING", "string"}, {"BOOLEAN", "boolean"}};
  // Starts at 1 to pass over OBJECT, whose I_NEW_OBJECT_ARRAY is already row 7. BYTE at index 1
  // lands on row 8 and BOOLEAN at index 9 on row 16.
  for (std::size_t i = 1; i < 10; ++i)
    r.emplace_back(std::string("I_NEW_") + types[i].first + "_ARRAY", std::string("qzdjvnew") + types[i].second + "array");
  // OBJECT is included from here on: the getters are rows 17 to 26 and the setters rows 27 to 36.
  for (const auto& [t, l] : types)
    r.emplace_back(std::string("I_GET_") + t + "_ARRAY_ELEMENT", std::string("qzdjvget") + l + "arrayelement");
  for (const auto& [t, l] : types)
    r.emplace_back(std::string("I_SET_") + t + "_ARRAY_ELEMENT", std::string("qzdjvset") + l + "arrayelement");
  return r;
}

// STPROC's rows 0-18.
Rows stprocRows() {
  Rows r = {{"INIT", "qzdst1init"}, {"EXECUTE", "qzdst2execute"}};
  // Listed in binding order: for each letter the in, out and in-out binds, then the retrieve. The
  // entry at index k carries the number k + 3 and belongs to row k + 2.
  const char* natives[] = {"qzdst3cbi",  "qzdst4cbo",  "qzdst5cbio",  "qzdst6cr",  "qzdst7nbi",  "qzdst8nbo",
                           "qzdst9nbio", "qzdst10nr",  "qzdst11dbi",  "qzdst12dbo", "qzdst13dbio", "qzdst14dr",
                           "qzdst15bbi", "qzdst16bbo", "qzdst17bbio", "qzdst18br"};
  // Runs on across both loops and must use up exactly the 16 natives: four letters with three
  // binds and one retrieve each. For example CBINDNO is reached at k = 5, which gives qzdst8nbo in
  // row 7.
  std::size_t k = 0;
  for (const char* l : {"C", "N", "D", "B"}) {
    for (const char* m : {"I", "O", "IO"}) r.emplace_back(std::string("CBIND") + l + m, natives[k++]);
    // Comes after the letter's three binds, so CRETRIEVEC takes k = 3, qzdst6cr, before the N
    // binds begin.
    r.emplace_back(std::string("CRETRIEVE") + l, natives[k++]);
  }
  // Row 18. The number in its native does not continue the run above, so the pair stands alone.
  r.emplace_back("HSTDEF", "qzdst26hstdef");
  return r;
}

// One package and its rows in binding order. A list of pairs is needed, not a map: OLE2 has
// ADD_ARG three times with different natives, and QNT_FFI binds qzdffrlibrary in two rows.
struct Expected {
  const char* package;
  Rows rows;  // subprogram, native
};

// Position in each list is the row number, so a row added in the middle renumbers those after it.
// Only packages listed here are checked. The three helper functions use nothing but local data, so
// they can run during static initialisation.
const Expected kExpected[] = {
    {"TOOL_ERR",
     {{"CODE", "qzdtecode"},
      {"MESSAGE", "qzdtemessage"},
      {"ENCODE", "qzdteencode"},
      {"POP", "qzdtepop"},
      {"CLEAR", "qzdteclear"},
      {"NERRORS", "qzdtenerrors"},
      {"DO_PUSH", "qzdtepusherr"}}},
    {"TEXT_IO",
     {{"FPUTS", "qzdiosput"},
      {"FNEWLINE", "qzdionewline"},
      {"FPUTF", "qzdiofput"},
      {"FOPEN_AUX", "qzdioopen"},
      {"FCLOSE_AUX", "qzdioclose"},
      {"GET_LINE_AUX", "qzdiosget"}}},
    {"TOOL_ENV", {{"GETVAR", "qzdenget"}}},
    {"LIST",
     {{"MAKE_AUX", "qzdlicreate"},
      {"DESTROY_AUX", "qzdlidestroy"},
      {"NITEMS_AUX", "qzdlinitems"},
      {"GETITEM_AUX", "qzdliitem"},
      {"INSERTITEM_AUX", "qzdliinsert"},
      {"APPENDITEM_AUX", "qzdliappend"},
      {"PREPENDITEM_AUX", "qzdliprepend"},
      {"DELETEITEM_AUX", "qzdlidlete"}}},
    {"DEBUG",
     {{"SUSPEND", "qzddbsuspend"},
      {"INTERPRET", "qzddbinterpret"},
      {"GETC", "qzddbcget"},
      {"GETN", "qzddbnget"},
      {"GETD", "qzddbdget"},
      {"GETI", "qzddbiget"},
      {"SETC", "qzddbcset"},
      {"SETN", "qzddbnset"},
      {"SETD", "qzddbdset"},
      {"SETI", "qzddbiset"},
      {"ATTACH", "qzddbattach"}}},
    {"DDE",
     {{"APP_BEGIN", "sqzddbebegin"},
      {"APP_END", "sqzddenend"},
      {"APP_FOCUS", "sqzddfofocus"},
      {"INITIATE", "sqzddininitiate"},
      {"TERMINATE", "sqzddteterminate"},
      {"EXECUTE", "sqzddxeexecute"},
      {"POKE", "sqzddpopoke"},
      {"REQUEST", "sqzddrerequest"},
      {"GETFORMATNUM", "sqzddnaname"},
      {"GETFORMATSTR", "sqzddststring"},
      {"ISSUPPORTED", "sqzddsup"}}},
    {"OLE2",
     {{"CREATE_ARGLIST", "sqzoleArglNew"},
      {"ADD_ARG", "sqzoleArglAddStr"},
      {"ADD_ARG", "sqzoleArglAddNum"},
      {"ADD_ARG", "sqzoleArglAddBool"},
      {"ADD_ARG_OBJ", "sqzoleArglAddObj"},
      {"DESTROY_ARGLIST", "sqzoleArglFree"},
      {"CREATE_OBJ", "sqzoleCreateObj"},
      {"INVOKE", "sqzoleInvoke"},
      {"INVOKE_NUM", "sqzoleInvokeNum"},
      {"INVOKE_CHAR", "sqzoleInvokeChar"},
      {"INVOKE_OBJ", "sqzoleInvokeObj"},
      {"SET_PROPERTY", "sqzolePutChar"},
      {"SET_PROPERTY", "sqzolePutNum"},
      {"SET_PROPERTY", "sqzolePutBool"},
      {"GET_NUM_PROPERTY", "sqzoleGetNum"},
      {"GET_CHAR_PROPERTY", "sqzoleGetChar"},
      {"GET_OBJ_PROPERTY", "sqzoleGetObj"},
      {"GET_BOOL_PROPERTY", "sqzoleGetBool"},
      {"RELEASE_OBJ", "sqzoleReleaseObj"},
      {"ISSUPPORTED", "sqzoleissup"},
      {"LAST_EXCEPTION", "sqzoleException"},
      {"LAST_EXCEPTION", "sqzolesException"}}},
    {"QNT_NLS",
     {{"GET_LANG_STR", "qzdtngc"},
      {"GET_LANG_SCALAR", "qzdtngn"},
      {"LINGUISTIC_COLLATE", "qzdtnlcl"},
      {"SINGLE_BYTE", "qzdtnsb"},
      {"RIGHT_TO_LEFT", "qzdtnrtl"},
      {"AMERICAN", "qzdtnam"},
      {"AMERICAN_DATE", "qzdtndam"},
      {"MODIFIED_DATE_FMT", "qzdtnmd"},
      {"SIMPLE_CS", "qzdtnsim"},
      {"LINGUISTIC_SPECIALS", "qzdtnlsp"}}},
    {"TOOL_SQL", {{"DO_SQL", "qzdtsdosql"}}},
    {"QNT_FFI",
     {{"I_GENERATE_FOREIGN", "qzdffgenforeign"},
      {"I_REGISTER_FUNCTION", "qzdffrfunction"},
      {"I_REGISTER_PARAMETER", "qzdffrparameter"},
      {"I_REGISTER_RETURN", "qzdffrreturn"},
      {"I_FIND_FUNCTION", "qzdffffunction"},
      {"I_REGISTER_LIBRARY", "qzdffrlibrary"},
      {"I_LOAD_LIBRARY", "qzdffrlibrary"},
      {"I_UNLOAD_LIBRARY", "qzdffunloadlibrary"},
      {"I_FIND_LIBRARY", "qzdffflibrary"}}},
    {"STPROC", stprocRows()},
    {"QNT_JAVA", javaRows()},
    {"JNI", jniRows()},
    {"QNT_PROF", {{"ELAPSED_TIME", "qzdoptetime"}, {"TIMER_OP", "qzdoptop"}}},
    {"QNT_QZ",
     {{"VCOMPARE_GE", "qzddegevcompare"},
      {"CALL_OWNERS_CB", "qzddeowner"},
      {"CALL_PROGUNITS_CB", "qzddeprogunit"},
      {"CALL_JPROGUNITS_CB", "qzddejprogunit"},
      {"SET_PROGUNIT_STATUS", "qzddespustatus"},
      {"SET_PROGUNIT_SUPERCLASS", "qzddessuperclass"},
      {"SET_PROGUNIT_MODIFIERS", "qzddesmodifiers"},
      {"SET_PROGUNIT_RESOLVER", "qzddesresolver"},
      {"APPEND_SRCLINE", "qzddeasrcline"},
      {"APPEND_ERROR", "qzddeaerror"},
      {"APPEND_PU", "qzddeapu"},
      {"APPEND_SUPERINTERFACE", "qzddeasuperinterface"},
      {"APPEND_FIELD", "qzddeafield"},
      {"APPEND_METHOD", "qzddeamethod"},
      {"CALL_TRIGGERS_CB", "qzddetrigger"},
      {"CALL_TABLES_CB", "qzddetable"},
      {"MAKE_TRIGGER", "qzddemtrigger"},
      {"APPEND_COL", "qzddeacol"},
      {"CALL_COLUMNS_CB", "qzddecolumn"},
      {"CGRANTEES_CB", "qzddegrant"},
      {"CALL_VIEWS_CB", "qzddeview"},
      {"SET_TRIGGER_STATUS", "qzddestgstatus"},
      {"MAKE_DATATYPE", "qzddemdatatype"},
      {"CALL_TYPES_CB", "qzddeatype"},
      {"CALL_ATTRS_CB", "qzdde1attr"},
      {"CALL_METHODS_CB", "qzdde1method"},
      {"APPEND_OBJ_ERRORS", "qzddeaoerrors"},
      {"CALL_JPACKAGES_CB", "qzddejpackage"}}},
    {"TOOL_RES", {{"OPEN_AUX", "qzdtropen"}, {"CLOSE_AUX", "qzdtrclose"}, {"RFREAD", "qzdtrfread"}}},
    {"EXEC_SQL",
     {{"ICD_CURR_CONNECTION", "qzdeqcurrconnection"},
      {"ICD_OPEN_CONNECTION", "qzdeqopenconnection"},
      {"ICD_CLOSE_CONNECTION", "qzdeqcloseconnection"},
      {"ICD_LAST_ERROR_POSITION", "qzdeqlplasterrorposition"},
      {"ICD_LAST_ROW_COUNT", "qzdeqlrlastrowcount"},
      {"ICD_LAST_SQL_FUNCTION_CODE", "qzdeqlslastsqlfunctioncode"},
      {"ICD_LAST_ERROR_CODE", "qzdeqlclasterrorcode"},
      {"ICD_LAST_ERROR_MESG", "qzdeqlmlasterrormesg"},
      {"ICD_IS_VOX_CONNECTION", "qzdeqioisvoxconnection"},
      {"ICD_IS_CONNECTED", "qzdeqizisconnected"},
      {"ICD_OPEN_CURSOR", "qzdeqocopencursor"},
      {"ICD_CLOSE_CURSOR", "qzdeqccclosecursor"},
      {"ICD_IS_OPEN", "qzdeqipisopen"},
      {"ICD_PARSE", "qzdeqparse"},
      {"ICD_DESCRIBE_COLUMN", "qzdeqdescribecolumn"},
      {"ICD_BIND_VARIABLE_NUMBER", "qzdeqbnbindvariablenumber"},
      {"ICD_BIND_VARIABLE_DATE", "qzdeqbdbindvariabledate"},
      {"ICD_BIND_VARIABLE_VARCHAR2", "qzdeqbvbindvariablevarchar2"},
      {"ICD_DEFINE_COLUMN_NUMBER", "qzdeqdndefinecolumnnumber"},
      {"ICD_DEFINE_COLUMN_DATE", "qzdeqdddefinecolumndate"},
      {"ICD_DEFINE_COLUMN_VARCHAR2", "qzdeqdvdefinecolumnvarchar2"},
      {"ICD_EXECUTE", "qzdeqexecute"},
      {"ICD_EXECUTE_AND_FETCH", "qzdeqefexecuteandfetch"},
      {"ICD_FETCH_ROWS", "qzdeqfetchrows"},
      {"ICD_MORE_RESULT_SETS", "qzdeqmoreresultsets"},
      {"ICD_COLUMN_VALUE_NUMBER", "qzdeqcncolumnvaluenumber"},
      {"ICD_COLUMN_VALUE_DATE", "qzdeqcdcolumnvaluedate"},
      {"ICD_COLUMN_VALUE_VARCHAR2", "qzdeqcvcolumnvaluevarchar2"},
      {"ICD_VARIABLE_VALUE_NUMBER", "qzdeqvnvariablevaluenumber"},
      {"ICD_VARIABLE_VALUE_DATE", "qzdeqvdvariablevaluedate"},
      {"ICD_VARIABLE_VALUE_VARCHAR2", "qzdeqvvvariablevaluevarchar2"},
      // Ours: the parts of a connect text go to the client apart.
      {"ICD_OPEN_CONNECTION_PARTS", "qzdeqopenconnectionparts"}}},
};

// Returns the table's body row for the package, or null when it has none. A row alone does not
// mean the body was built; the caller also looks at its embedded image.
const ImageRow* bodyImage(std::string_view package) {
  for (const ImageRow& r : imageTable()) {
    if (r.package == package && r.part == ImagePart::Body) return &r;
  }
  return nullptr;
}

// For each expected package, gets the spec and, if built, the body, collects the interface rows of
// both and compares them with the list; then checks the counts of the natives and of the ICD
// table. A failed ASSERT ends the whole test, so later packages go unchecked, while a failed
// EXPECT lets the loop go on.
TEST(IcdRows, CompiledRowsMatchThePackagesTables) {
  for (const Expected& x : kExpected) {
    // Puts the package name into each failure of this round; the line number alone would not tell
    // which package failed.
    SCOPED_TRACE(x.package);
    std::string error;
    auto spec = builtinUnit(x.package, ImagePart::Spec, error);
    ASSERT_TRUE(spec) << error;
    std::shared_ptr<const engine::CheckedUnit> body;
    // The null test must come first, since the second half reads the row's symbol. False covers
    // two cases, told apart further down: no body row at all, or a row whose image is empty.
    const bool bodyBuilt = bodyImage(x.package) && !embeddedImage(bodyImage(x.package)->symbol).empty();
    if (bodyBuilt) {
      body = builtinUnit(x.package, ImagePart::Body, error);
      ASSERT_TRUE(body) << error;
    }
    std::vector<std::pair<std::string, std::string>> got;
    // body is null when there is no built body, so interfaceRows gets a null pointer and works
    // from the spec alone.
    for (const InterfaceRow& r : interfaceRows(*spec, body.get())) {
      // Compared before the append, so rows must be numbered from 0 without gaps or repeats:
      // RFREAD of TOOL_RES must say 2 while got holds two entries.
      EXPECT_EQ(r.row, got.size());
      got.emplace_back(r.subprogram, r.native);
    }
    EXPECT_EQ(got, x.rows);
    // A body still to come brings the rest of the rows with its natives.
    if (bodyImage(x.package) && !bodyBuilt) continue;
    // Our natives serve every row the package binds, and no more.
    const auto natives = nativesOf(x.package);
    // An empty list means the package has no natives of ours, which is no failure. Only the number
    // is compared here; the names were checked above against the compiled rows.
    if (!natives.empty()) {
      EXPECT_EQ(natives.size(), x.rows.size());
    }
    // A package without an entry in this table passes silently, because the comparison runs only
    // on a match.
    for (const IcdRow& t : icdTable()) {
      if (t.package == x.package) {
        EXPECT_EQ(static_cast<std::size_t>(t.rows), x.rows.size());
      }
    }
  }
}

}  // namespace
}  // namespace builtin
