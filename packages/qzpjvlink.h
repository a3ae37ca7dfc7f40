// The Java side of the bridge as the packages' natives use it: the VM in
// this process (sqzjv) or the controller process (sqzjm). Every operation
// throws qzpjvfail on failure; a Java exception becomes the state's
// pending exception and throws code 1. References, class references and
// method and field ids are the link's ids (0 is null), never addresses.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/native.h"
#include "packages/qzpjv.h"

namespace qz {

class qzpjvlink {
 public:
  virtual ~qzpjvlink() = default;
  // False over the controller: the id-based operations are refused there.
  virtual bool inProcess() const = 0;
  // Called at the start and end of every native call.
  virtual void enter() = 0;
  virtual void leave() = 0;

  virtual qzpjvref findClass(std::string_view name) = 0;
  virtual qzpjvref fieldId(bool isStatic, qzpjvref cls, std::string_view name, std::string_view sig) = 0;
  virtual qzpjvref methodId(bool isStatic, qzpjvref cls, std::string_view name, std::string_view sig) = 0;
  // An object that is not null must be an instance of the class.
  virtual bool isInstanceOf(qzpjvref obj, qzpjvref cls) = 0;

  virtual qzpjvvalue callByName(std::uint8_t type, bool isStatic, qzpjvref obj, std::string_view cls,
                                std::string_view name, std::string_view sig, const qzpjvarglist* args) = 0;
  virtual qzpjvvalue callById(std::uint8_t type, bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref mid,
                              const qzpjvarglist* args) = 0;
  // callById for a primitive (or no) result and no argument list, made
  // outside enter/leave; false, having done nothing, when the link cannot
  // (the caller then takes callById in the usual frame).
  virtual bool callPrimitiveById(std::uint8_t /*type*/, bool /*isStatic*/, qzpjvref /*obj*/, qzpjvref /*cls*/,
                                 qzpjvref /*mid*/, qzpjvvalue& /*out*/) {
    return false;
  }
  // The same for a whole-number result (BYTE, CHAR, SHORT, INT, LONG) or
  // none, for the direct form of CALL_<type>_METHOD: the result goes into
  // the call's slot 3, a failure is raised into it as the rows raise it.
  // Answers as a direct form does (kDecline, having done nothing, when the
  // link cannot).
  virtual int callWholeById(std::uint8_t /*type*/, bool /*isStatic*/, qzpjvref /*obj*/, qzpjvref /*cls*/,
                            qzpjvref /*mid*/, engine::native::DirectCall& /*call*/) {
    return engine::native::kDecline;
  }
  virtual qzpjvref newObjectByName(std::string_view cls, std::string_view sig, const qzpjvarglist* args) = 0;
  virtual qzpjvref newObjectById(qzpjvref cls, qzpjvref mid, const qzpjvarglist* args) = 0;

  virtual qzpjvvalue getFieldByName(std::uint8_t type, bool isStatic, qzpjvref obj, std::string_view cls,
                                    std::string_view name, std::string_view sig) = 0;
  virtual qzpjvvalue getFieldById(std::uint8_t type, bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref fid) = 0;
  virtual void setFieldByName(bool isStatic, qzpjvref obj, std::string_view cls, std::string_view name,
                              std::string_view sig, const qzpjvvalue& value) = 0;
  virtual void setFieldById(bool isStatic, qzpjvref obj, qzpjvref cls, qzpjvref fid, const qzpjvvalue& value) = 0;

  virtual qzpjvref newGlobalRef(qzpjvref obj) = 0;
  virtual void deleteGlobalRef(qzpjvref obj) = 0;
  virtual std::int32_t arrayLength(qzpjvref arr) = 0;
  // Element type 0 takes a class name (slash-separated).
  virtual qzpjvref newArray(std::uint8_t type, std::int32_t length, std::string_view cls) = 0;
  virtual qzpjvvalue getElement(std::uint8_t type, qzpjvref arr, std::int32_t index) = 0;
  virtual void setElement(qzpjvref arr, std::int32_t index, const qzpjvvalue& value) = 0;
  // Forgets the VM's own pending exception, if any.
  virtual void clearException() = 0;
};

}  // namespace qz
