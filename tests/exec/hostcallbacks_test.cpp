// Host variables reached by compiles and runs through the session's callback
// vector: a host that replaces the slots is the one asked.
#include <cstring>
#include <string>
#include <vector>

#include "exec_fixture.h"
#include "units/qzpbr.h"
#include "units/qzpbv.h"
#include "units/qzpcb.h"

namespace {

using namespace qz;

class HostCallbackTest : public execfx::ExecTest {
 protected:
  // Replaces the slots the descriptor names the way a host does, through
  // the session's property.
  void replace(qzpcbattrs& slots) {
    qzpcxattrs a;
    a.mask[0] = w1::kCallbackVector;
    a.callbackVector = &slots;
    ASSERT_EQ(qzpcxset(*cx, a), 0u);
  }
  qzpcbattrs current(std::uint32_t mask) {
    qzpcbattrs out;
    out.mask = mask;
    qzpcxattrs a;
    a.mask[0] = w1::kCallbackVector;
    a.callbackVector = &out;
    EXPECT_EQ(qzpcxget(*cx, a), 0u);
    return out;
  }
  qzpbv* variable(const char* name, std::uint32_t type, std::uint32_t& number) {
    qzpbvattrs a;
    a.mask = kQzpbvName | kQzpbvType;
    a.name.text = name;
    a.datatype = type;
    return qzpbvcreate(env, cx.get(), a, number);
  }
  int runBlock(std::string_view text) {
    qzppu* block = compiled(text);
    return block ? qzpxcrunblock(env, *cx, *block) : -1;
  }
};

// The run's reads and writes of the session's variables go to the host's
// read and write slots, which chain to the session's own.
TEST_F(HostCallbackTest, RunReadsAndWritesGoThroughTheHostsSlots) {
  std::uint32_t n = 0, msg = 0;
  ASSERT_TRUE(variable("N", kQzpbvNumber, n));
  qzpbv* text = variable("MSG", kQzpbvChar, msg);
  ASSERT_TRUE(text);
  const qzpcbattrs defaults = current(0x8 | 0x10);
  ASSERT_TRUE(defaults.bvget && defaults.bvset);
  std::vector<std::string> seen;
  qzpcbattrs mine;
  mine.mask = 0x8 | 0x10;  // slots 4 and 5
  mine.bvget = [&](common::Env& e, qzpcx& c, std::uint32_t number, qzpcbbuffer& out) {
    seen.push_back("get " + std::to_string(number));
    return defaults.bvget(e, c, number, out);
  };
  mine.bvset = [&](common::Env& e, qzpcx& c, std::uint32_t number, std::span<const std::uint8_t> value,
                   std::int16_t indicator, std::int32_t& result) {
    seen.push_back("set " + std::to_string(number) + (indicator < 0 ? " null" : ""));
    return defaults.bvset(e, c, number, value, indicator, result);
  };
  replace(mine);
  ASSERT_EQ(runBlock("BEGIN :msg := 'total ' || TO_CHAR(NVL(:n, 0) + 5); :n := 7; :n := NULL; END;"), 0);
  const std::vector<std::string> want{"get " + std::to_string(n), "set " + std::to_string(msg),
                                      "set " + std::to_string(n), "set " + std::to_string(n) + " null"};
  EXPECT_EQ(seen, want);
  ASSERT_EQ(text->indicator, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->data()), static_cast<std::size_t>(text->length)),
            "total 5");

  // A write the host refuses fails the statement, and the value stays.
  mine.bvset = [](common::Env&, qzpcx&, std::uint32_t, std::span<const std::uint8_t>, std::int16_t,
                  std::int32_t&) -> common::MsgCode { return 1; };
  mine.mask = 0x10;
  replace(mine);
  EXPECT_NE(runBlock("BEGIN :msg := 'changed'; END;"), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->data()), static_cast<std::size_t>(text->length)),
            "total 5");
}

// A host that answers for a variable the session does not have: the
// compile finds it by the host's reference and information slots, the run
// reads and writes the host's own buffer.
TEST_F(HostCallbackTest, HostOwnVariableIsCompiledAndRun) {
  constexpr std::uint32_t kMine = 41;
  std::int16_t length = 0, indicator = 0;
  std::uint8_t buffer[16] = {};
  std::memcpy(buffer, "abc", 3);
  length = 3;
  qzpcbattrs host;
  host.mask = 0x1 | 0x4 | 0x8 | 0x10;  // slots 0, 2, 4, 5
  host.bvref = [](common::Env&, qzpcx&, std::string_view name, std::uint32_t& number) -> common::MsgCode {
    if (name != "OUTSIDE") return kQzpcbNoName;
    number = kMine;
    return 0;
  };
  host.bvinfo = [](common::Env&, qzpcx&, std::uint32_t number, qzpcbinfo& info) -> common::MsgCode {
    if (number != kMine) return kQzpcbNoNumber;
    info.datatype = kQzpbvChar;
    info.size = 16;
    return 0;
  };
  host.bvget = [&](common::Env&, qzpcx&, std::uint32_t number, qzpcbbuffer& out) -> common::MsgCode {
    if (number != kMine) return kQzpcbNoNumber;
    out = {buffer, &length, &indicator, 16};
    return 0;
  };
  host.bvset = [&](common::Env&, qzpcx&, std::uint32_t number, std::span<const std::uint8_t> value,
                   std::int16_t ind, std::int32_t& result) -> common::MsgCode {
    if (number != kMine) return kQzpcbNoNumber;
    indicator = ind;
    if (ind == 0) {
      std::memcpy(buffer, value.data(), value.size());
      length = static_cast<std::int16_t>(value.size());
    }
    result = 0;
    return 0;
  };
  replace(host);
  qzppu* proc = compiled("PROCEDURE twice IS BEGIN :outside := :outside || :outside; END;");
  ASSERT_TRUE(proc);
  ASSERT_EQ(proc->bindRefs.size(), 1u);
  EXPECT_EQ(proc->bindRefs[0]->number, kMine);
  ASSERT_EQ(runBlock("BEGIN twice; END;"), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length)), "abcabc");
  // Longer than the host's size: refused before the host is asked.
  EXPECT_NE(runBlock("BEGIN twice; twice; END;"), 0);
  EXPECT_EQ(length, 12);
}

}  // namespace
