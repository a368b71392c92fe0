// access/CRAccess.cpp - the property channel of the lower-layer base classes.
#include "access/CRAccess.h"

#include "rtl/RtlConsts.h"

#include <string>

namespace renovo {

RENOVO_CLASS_IMPL(TCRConnection, TObject)
RENOVO_CLASS_IMPL(TCRCommand, TObject)
RENOVO_CLASS_IMPL(TCRRecordSet, TObject)
RENOVO_CLASS_IMPL(TCRTransaction, TObject)
RENOVO_CLASS_IMPL(TCRLoader, TObject)
RENOVO_CLASS_IMPL(TCRAlerter, TObject)

bool UnknownPropCode(int Prop, const char* File, int Line) {
#if RENOVO_ASSERTIONS
  AssertionFailed(std::to_string(Prop).c_str(), File, Line);
#else
  (void)Prop, (void)File, (void)Line;
  return false;
#endif
}

[[noreturn]] static void RaiseAbstract() {
  throw EAbstractError(LoadResString(SAbstractError));
}

TCRConnection::TCRConnection() = default;
TCRConnection::~TCRConnection() = default;

bool TCRConnection::SetProp(int Prop, const Variant& /*Value*/) {
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

bool TCRConnection::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

TCRCommand::TCRCommand() = default;
TCRCommand::~TCRCommand() = default;

bool TCRCommand::SetProp(int Prop, const Variant& /*Value*/) {
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

bool TCRCommand::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

TCRRecordSet::TCRRecordSet() = default;
TCRRecordSet::~TCRRecordSet() = default;

TCRCommand* TCRRecordSet::GetCommand() const {
  return nullptr;
}

bool TCRRecordSet::SetProp(int Prop, const Variant& /*Value*/) {
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

bool TCRRecordSet::GetProp(int Prop, Variant& Value) {
  Value.Clear();
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

TCRTransaction::TCRTransaction() = default;
TCRTransaction::~TCRTransaction() = default;

bool TCRTransaction::SetProp(int Prop, const Variant& /*Value*/) {
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

bool TCRTransaction::GetProp(int Prop, Variant& /*Value*/) {
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

TCRLoader::TCRLoader() = default;
TCRLoader::~TCRLoader() = default;

bool TCRLoader::SetProp(int Prop, const Variant& /*Value*/) {
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

bool TCRLoader::GetProp(int Prop, Variant& /*Value*/) {
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

TCRAlerter::TCRAlerter() = default;
TCRAlerter::~TCRAlerter() = default;

bool TCRAlerter::SetProp(int Prop, const Variant& /*Value*/) {
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

bool TCRAlerter::GetProp(int Prop, Variant& /*Value*/) {
  return UnknownPropCode(Prop, __FILE__, __LINE__);
}

void TCRAlerter::SendEvent(const String& /*EventName*/, const String& /*Message*/) {
  RaiseAbstract();
}

void TCRAlerter::Start() {
  RaiseAbstract();
}

void TCRAlerter::Stop() {
  RaiseAbstract();
}

} // namespace renovo
