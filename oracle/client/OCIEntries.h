// oracle/client/OCIEntries.h - the entry points of the version 8 and later
// call table, each with its export name and the parameter list of the
// published Oracle Call Interface. Read as an X-macro by OraCallUni.h and
// OraCallUni.cpp: X(Group, Field, Export, Result, Parameters).
//
// Groups: Base, Object (the object interface), V8100, V9000, V10000 are filled
// from the OCI library by client version; V9000Client from the separate client
// library when one is loaded; DirectOnly entries are never taken from a
// library (only the Direct layer serves them).
#pragma once

#include "oracle/client/OCITypes.h"

namespace renovo {

using OCISnapshot = void;
using OCIInd = sb2;

using OCIMallocProc = void*(RENOVO_OCI_CALL*)(void* ctxp, size_t size);
using OCIReallocProc = void*(RENOVO_OCI_CALL*)(void* ctxp, void* memptr, size_t newsize);
using OCIFreeProc = void(RENOVO_OCI_CALL*)(void* ctxp, void* memptr);
using OCICallbackInBind = sb4(RENOVO_OCI_CALL*)(void* ictxp, OCIBind* bindp, ub4 iter, ub4 index,
                                                void** bufpp, ub4* alenp, ub1* piecep, void** indp);
using OCICallbackOutBind = sb4(RENOVO_OCI_CALL*)(void* octxp, OCIBind* bindp, ub4 iter, ub4 index,
                                                 void** bufpp, ub4** alenp, ub1* piecep,
                                                 void** indp, ub2** rcodep);
using OCICallbackDefine = sb4(RENOVO_OCI_CALL*)(void* octxp, OCIDefine* defnp, ub4 iter,
                                                void** bufpp, ub4** alenp, ub1* piecep, void** indp,
                                                ub2** rcodep);
using OCICallbackLobRead = sb4(RENOVO_OCI_CALL*)(void* ctxp, const void* bufp, ub4 len, ub1 piece);
using OCICallbackLobWrite = sb4(RENOVO_OCI_CALL*)(void* ctxp, void* bufp, ub4* lenp, ub1* piece);
using OCICallbackLobRead2 = sb4(RENOVO_OCI_CALL*)(void* ctxp, const void* bufp, ub8 len, ub1 piece,
                                                  void** changed_bufpp, ub8* changed_lenp);
using OCICacheGetRef = OCIRef*(RENOVO_OCI_CALL*)(void* context, ub1* last);

// clang-format off
#define RENOVO_OCI8_ENTRIES(X) \
  /* Base group */ \
  X(Base, OCIAttrGet1, "OCIAttrGet", sword, (const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype, OCIError* errhp)) \
  X(Base, OCIAttrGet2, "OCIAttrGet", sword, (const void* trgthndlp, ub4 trghndltyp, ub4* attributep, ub4* sizep, ub4 attrtype, OCIError* errhp)) \
  X(Base, OCIAttrSet1, "OCIAttrSet", sword, (void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype, OCIError* errhp)) \
  X(Base, OCIAttrSet2, "OCIAttrSet", sword, (void* trgthndlp, ub4 trghndltyp, ub4* attributep, ub4 size, ub4 attrtype, OCIError* errhp)) \
  X(Base, OCIBindArrayOfStruct, "OCIBindArrayOfStruct", sword, (OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 alskip, ub4 rcskip)) \
  X(Base, OCIBindByName, "OCIBindByName", sword, (OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, const OraText* placeholder, sb4 placeh_len, void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode)) \
  X(Base, OCIBindByPos, "OCIBindByPos", sword, (OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode)) \
  X(Base, OCIBindDynamic, "OCIBindDynamic", sword, (OCIBind* bindp, OCIError* errhp, void* ictxp, OCICallbackInBind icbfp, void* octxp, OCICallbackOutBind ocbfp)) \
  X(Base, OCIBindObject, "OCIBindObject", sword, (OCIBind* bindp, OCIError* errhp, const OCIType* type, void** pgvpp, ub4* pvszsp, void** indpp, ub4* indszp)) \
  X(Base, OCIBreak, "OCIBreak", sword, (void* hndlp, OCIError* errhp)) \
  X(Base, OCIDefineArrayOfStruct, "OCIDefineArrayOfStruct", sword, (OCIDefine* defnp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 rlskip, ub4 rcskip)) \
  X(Base, OCIDefineByPos, "OCIDefineByPos", sword, (OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position, void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode)) \
  X(Base, OCIDefineDynamic, "OCIDefineDynamic", sword, (OCIDefine* defnp, OCIError* errhp, void* octxp, OCICallbackDefine ocbfp)) \
  X(Base, OCIDefineObject, "OCIDefineObject", sword, (OCIDefine* defnp, OCIError* errhp, const OCIType* type, void** pgvpp, ub4* pvszsp, void** indpp, ub4* indszp)) \
  X(Base, OCIDescribeAny, "OCIDescribeAny", sword, (OCISvcCtx* svchp, OCIError* errhp, void* objptr, ub4 objnm_len, ub1 objptr_typ, ub1 info_level, ub1 objtyp, OCIDescribe* dschp)) \
  X(Base, OCIDescriptorAlloc, "OCIDescriptorAlloc", sword, (const void* parenth, void** descpp, ub4 type, size_t xtramem_sz, void** usrmempp)) \
  X(Base, OCIDescriptorFree, "OCIDescriptorFree", sword, (void* descp, ub4 type)) \
  X(Base, OCIEnvInit, "OCIEnvInit", sword, (OCIEnv** envp, ub4 mode, size_t xtramem_sz, void** usrmempp)) \
  X(Base, OCIErrorGet, "OCIErrorGet", sword, (void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp, ub4 bufsiz, ub4 type)) \
  X(Base, OCIHandleAlloc, "OCIHandleAlloc", sword, (const void* parenth, void** hndlpp, ub4 type, size_t xtramem_sz, void** usrmempp)) \
  X(Base, OCIHandleFree, "OCIHandleFree", sword, (void* hndlp, ub4 type)) \
  X(Base, OCIInitialize, "OCIInitialize", sword, (ub4 mode, void* ctxp, OCIMallocProc malocfp, OCIReallocProc ralocfp, OCIFreeProc mfreefp)) \
  X(Base, OCILdaToSvcCtx, "OCILdaToSvcCtx", sword, (OCISvcCtx** svchpp, OCIError* errhp, void* ldap)) \
  X(Base, OCIParamGet, "OCIParamGet", sword, (const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos)) \
  X(Base, OCIPasswordChange, "OCIPasswordChange", sword, (OCISvcCtx* svchp, OCIError* errhp, const OraText* user_name, ub4 usernm_len, const OraText* opasswd, ub4 opasswd_len, const OraText* npasswd, ub4 npasswd_len, ub4 mode)) \
  X(Base, OCIReset, "OCIReset", sword, (void* hndlp, OCIError* errhp)) \
  X(Base, OCIServerAttach, "OCIServerAttach", sword, (OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len, ub4 mode)) \
  X(Base, OCIServerDetach, "OCIServerDetach", sword, (OCIServer* srvhp, OCIError* errhp, ub4 mode)) \
  X(Base, OCIServerVersion, "OCIServerVersion", sword, (void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz, ub1 hndltype)) \
  X(Base, OCISessionBegin, "OCISessionBegin", sword, (OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode)) \
  X(Base, OCISessionEnd, "OCISessionEnd", sword, (OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode)) \
  X(Base, OCISessionGet, "OCISessionGet", sword, (OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp, OCIAuthInfo* authhp, OraText* poolName, ub4 poolName_len, const OraText* tagInfo, ub4 tagInfo_len, OraText** retTagInfo, ub4* retTagInfo_len, oraboolean* found, ub4 mode)) \
  X(Base, OCISessionRelease, "OCISessionRelease", sword, (OCISvcCtx* svchp, OCIError* errhp, OraText* tag, ub4 tag_len, ub4 mode)) \
  X(Base, OCISessionPoolCreate, "OCISessionPoolCreate", sword, (OCIEnv* envhp, OCIError* errhp, OCISPool* spoolhp, OraText** poolName, ub4* poolNameLen, const OraText* connStr, ub4 connStrLen, ub4 sessMin, ub4 sessMax, ub4 sessIncr, OraText* userid, ub4 useridLen, OraText* password, ub4 passwordLen, ub4 mode)) \
  X(Base, OCISessionPoolDestroy, "OCISessionPoolDestroy", sword, (OCISPool* spoolhp, OCIError* errhp, ub4 mode)) \
  X(Base, OCITransStart, "OCITransStart", sword, (OCISvcCtx* svchp, OCIError* errhp, ub4 timeout, ub4 flags)) \
  X(Base, OCITransRollback, "OCITransRollback", sword, (OCISvcCtx* svchp, OCIError* errhp, ub4 flags)) \
  X(Base, OCITransCommit, "OCITransCommit", sword, (OCISvcCtx* svchp, OCIError* errhp, ub4 flags)) \
  X(Base, OCITransDetach, "OCITransDetach", sword, (OCISvcCtx* svchp, OCIError* errhp, ub4 flags)) \
  X(Base, OCITransPrepare, "OCITransPrepare", sword, (OCISvcCtx* svchp, OCIError* errhp, ub4 flags)) \
  X(Base, OCITransForget, "OCITransForget", sword, (OCISvcCtx* svchp, OCIError* errhp, ub4 flags)) \
  X(Base, OCIStmtExecute, "OCIStmtExecute", sword, (OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff, const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode)) \
  X(Base, OCIStmtFetch, "OCIStmtFetch", sword, (OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, ub4 mode)) \
  X(Base, OCIStmtFetch2, "OCIStmtFetch2", sword, (OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, sb4 fetchOffset, ub4 mode)) \
  X(Base, OCIStmtGetPieceInfo, "OCIStmtGetPieceInfo", sword, (OCIStmt* stmtp, OCIError* errhp, void** hndlpp, ub4* typep, ub1* in_outp, ub4* iterp, ub4* idxp, ub1* piecep)) \
  X(Base, OCIStmtPrepare, "OCIStmtPrepare", sword, (OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, ub4 language, ub4 mode)) \
  X(Base, OCIStmtSetPieceInfo, "OCIStmtSetPieceInfo", sword, (void* hndlp, ub4 type, OCIError* errhp, const void* bufp, ub4* alenp, ub1 piece, const void* indp, ub2* rcodep)) \
  X(Base, OCISvcCtxToLda, "OCISvcCtxToLda", sword, (OCISvcCtx* svchp, OCIError* errhp, void* ldap)) \
  X(Base, OCILobAppend, "OCILobAppend", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp, OCILobLocator* src_locp)) \
  X(Base, OCILobAssign, "OCILobAssign", sword, (OCIEnv* envhp, OCIError* errhp, const OCILobLocator* src_locp, OCILobLocator** dst_locpp)) \
  X(Base, OCILobCharSetForm, "OCILobCharSetForm", sword, (OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp, ub1* csfrm)) \
  X(Base, OCILobCharSetId, "OCILobCharSetId", sword, (OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp, ub2* csid)) \
  X(Base, OCILobCopy, "OCILobCopy", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp, OCILobLocator* src_locp, ub4 amount, ub4 dst_offset, ub4 src_offset)) \
  X(Base, OCILobOpen, "OCILobOpen", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub1 mode)) \
  X(Base, OCILobClose, "OCILobClose", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp)) \
  X(Base, OCILobIsOpen, "OCILobIsOpen", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraboolean* flag)) \
  X(Base, OCILobCreateTemporary, "OCILobCreateTemporary", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub2 csid, ub1 csfrm, ub1 lobtype, oraboolean cache, OCIDuration duration)) \
  X(Base, OCILobFreeTemporary, "OCILobFreeTemporary", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp)) \
  X(Base, OCILobIsTemporary, "OCILobIsTemporary", sword, (OCIEnv* envhp, OCIError* errhp, OCILobLocator* locp, oraboolean* is_temporary)) \
  X(Base, OCILobDisableBuffering, "OCILobDisableBuffering", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp)) \
  X(Base, OCILobEnableBuffering, "OCILobEnableBuffering", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp)) \
  X(Base, OCILobErase, "OCILobErase", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amount, ub4 offset)) \
  X(Base, OCILobFileClose, "OCILobFileClose", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep)) \
  X(Base, OCILobFileExists, "OCILobFileExists", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, oraboolean* flag)) \
  X(Base, OCILobFileGetName, "OCILobFileGetName", sword, (OCIEnv* envhp, OCIError* errhp, const OCILobLocator* filep, OraText* dir_alias, ub2* d_length, OraText* filename, ub2* f_length)) \
  X(Base, OCILobFileIsOpen, "OCILobFileIsOpen", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, oraboolean* flag)) \
  X(Base, OCILobFileOpen, "OCILobFileOpen", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, ub1 mode)) \
  X(Base, OCILobFileSetName, "OCILobFileSetName", sword, (OCIEnv* envhp, OCIError* errhp, OCILobLocator** filepp, const OraText* dir_alias, ub2 d_length, const OraText* filename, ub2 f_length)) \
  X(Base, OCILobFlushBuffer, "OCILobFlushBuffer", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 flag)) \
  X(Base, OCILobGetLength, "OCILobGetLength", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* lenp)) \
  X(Base, OCILobIsEqual, "OCILobIsEqual", sword, (OCIEnv* envhp, const OCILobLocator* x, const OCILobLocator* y, oraboolean* is_equal)) \
  X(Base, OCILobLoadFromFile, "OCILobLoadFromFile", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* dst_locp, OCILobLocator* src_filep, ub4 amount, ub4 dst_offset, ub4 src_offset)) \
  X(Base, OCILobLocatorIsInit, "OCILobLocatorIsInit", sword, (OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp, oraboolean* is_initialized)) \
  X(Base, OCILobRead, "OCILobRead", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, void* bufp, ub4 bufl, void* ctxp, OCICallbackLobRead cbfp, ub2 csid, ub1 csfrm)) \
  X(Base, OCILobTrim, "OCILobTrim", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4 newlen)) \
  X(Base, OCILobWrite, "OCILobWrite", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset, void* bufp, ub4 buflen, ub1 piece, void* ctxp, OCICallbackLobWrite cbfp, ub2 csid, ub1 csfrm)) \
  X(Base, OCIExtProcGetEnv, "ociepgoe", sword, (OCIExtProcContext* with_context, OCIEnv** envh, OCISvcCtx** svch, OCIError** errh)) \
  X(Base, OCIExtProcAllocCallMemory, "ociepacm", void*, (OCIExtProcContext* with_context, size_t amount)) \
  X(Base, OCIExtProcRaiseExcpWithMsg, "ociepmsg", size_t, (OCIExtProcContext* with_context, int error_number, OraText* error_message, size_t len)) \
  X(Base, OCISubscriptionRegister, "OCISubscriptionRegister", sword, (OCISvcCtx* svchp, OCISubscription** subscrhpp, ub2 count, OCIError* errhp, ub4 mode)) \
  X(Base, OCISubscriptionUnRegister, "OCISubscriptionUnRegister", sword, (OCISvcCtx* svchp, OCISubscription* subscrhp, OCIError* errhp, ub4 mode)) \
  X(Base, OCISubscriptionEnable, "OCISubscriptionEnable", sword, (OCISubscription* subscrhp, OCIError* errhp, ub4 mode)) \
  X(Base, OCISubscriptionDisable, "OCISubscriptionDisable", sword, (OCISubscription* subscrhp, OCIError* errhp, ub4 mode)) \
  /* Object group */ \
  X(Object, OCICacheFlush, "OCICacheFlush", sword, (OCIEnv* env, OCIError* err, const OCISvcCtx* svc, void* context, OCICacheGetRef get, OCIRef** ref)) \
  X(Object, OCICacheFree, "OCICacheFree", sword, (OCIEnv* env, OCIError* err, const OCISvcCtx* svc)) \
  X(Object, OCICacheRefresh, "OCICacheRefresh", sword, (OCIEnv* env, OCIError* err, const OCISvcCtx* svc, ub4 option, void* context, OCICacheGetRef get, OCIRef** ref)) \
  X(Object, OCICacheUnmark, "OCICacheUnmark", sword, (OCIEnv* env, OCIError* err, const OCISvcCtx* svc)) \
  X(Object, OCICacheUnpin, "OCICacheUnpin", sword, (OCIEnv* env, OCIError* err, const OCISvcCtx* svc)) \
  X(Object, OCIObjectCopy, "OCIObjectCopy", sword, (OCIEnv* env, OCIError* err, const OCISvcCtx* svc, void* source, void* null_source, void* target, void* null_target, OCIType* tdo, OCIDuration duration, ub1 option)) \
  X(Object, OCIObjectExists, "OCIObjectExists", sword, (OCIEnv* env, OCIError* err, void* ins, oraboolean* exist)) \
  X(Object, OCIObjectFlush, "OCIObjectFlush", sword, (OCIEnv* env, OCIError* err, void* object)) \
  X(Object, OCIObjectFree, "OCIObjectFree", sword, (OCIEnv* env, OCIError* err, void* instance, ub2 flags)) \
  X(DirectOnly, OCIObjectPtr, "OCIObjectPtr", sword, (OCIEnv* env, OCIError* err, void* object, void** instance)) \
  X(Object, OCIObjectGetAttr, "OCIObjectGetAttr", sword, (OCIEnv* env, OCIError* err, void* instance, void* null_struct, OCIType* tdo, const OraText** names, const ub4* lengths, ub4 name_count, const ub4* indexes, ub4 index_count, OCIInd* attr_null_status, void** attr_null_struct, void** attr_value, OCIType** attr_tdo)) \
  X(Object, OCIObjectGetInd, "OCIObjectGetInd", sword, (OCIEnv* env, OCIError* err, void* instance, void** null_struct)) \
  X(Object, OCIObjectGetObjectRef, "OCIObjectGetObjectRef", sword, (OCIEnv* env, OCIError* err, void* object, OCIRef* object_ref)) \
  X(Object, OCIObjectGetProperty, "OCIObjectGetProperty", sword, (OCIEnv* env, OCIError* err, const void* obj, ub4 propertyId, void* property, ub4* size)) \
  X(Object, OCIObjectGetTypeRef, "OCIObjectGetTypeRef", sword, (OCIEnv* env, OCIError* err, void* instance, OCIRef* type_ref)) \
  X(Object, OCIObjectIsDirty, "OCIObjectIsDirty", sword, (OCIEnv* env, OCIError* err, void* ins, oraboolean* dirty)) \
  X(Object, OCIObjectIsLocked, "OCIObjectIsLocked", sword, (OCIEnv* env, OCIError* err, void* ins, oraboolean* lock)) \
  X(Object, OCIObjectLock, "OCIObjectLock", sword, (OCIEnv* env, OCIError* err, void* object)) \
  X(Object, OCIObjectMarkDelete, "OCIObjectMarkDelete", sword, (OCIEnv* env, OCIError* err, void* instance)) \
  X(Object, OCIObjectMarkDeleteByRef, "OCIObjectMarkDeleteByRef", sword, (OCIEnv* env, OCIError* err, OCIRef* object_ref)) \
  X(Object, OCIObjectMarkUpdate, "OCIObjectMarkUpdate", sword, (OCIEnv* env, OCIError* err, void* object)) \
  X(Object, OCIObjectNew, "OCIObjectNew", sword, (OCIEnv* env, OCIError* err, const OCISvcCtx* svc, OCITypeCode typecode, OCIType* tdo, void* table, OCIDuration duration, oraboolean value, void** instance)) \
  X(Object, OCIObjectPin, "OCIObjectPin", sword, (OCIEnv* env, OCIError* err, OCIRef* object_ref, OCIComplexObject* corhdl, int pin_option, OCIDuration pin_duration, int lock_option, void** object)) \
  X(DirectOnly, OCIObjectPin2, "OCIObjectPin2", sword, (OCIEnv* env, const OCISvcCtx* svc, OCIError* err, OCIRef* object_ref, OCIComplexObject* corhdl, int pin_option, OCIDuration pin_duration, int lock_option, void** object)) \
  X(Object, OCIObjectPinCountReset, "OCIObjectPinCountReset", sword, (OCIEnv* env, OCIError* err, void* object)) \
  X(Object, OCIObjectPinTable, "OCIObjectPinTable", sword, (OCIEnv* env, OCIError* err, const OCISvcCtx* svc, const OraText* schema_name, ub4 s_n_length, const OraText* object_name, ub4 o_n_length, const OCIRef* scope_obj_ref, OCIDuration pin_duration, void** object)) \
  X(Object, OCIObjectRefresh, "OCIObjectRefresh", sword, (OCIEnv* env, OCIError* err, void* object)) \
  X(Object, OCIObjectSetAttr, "OCIObjectSetAttr", sword, (OCIEnv* env, OCIError* err, void* instance, void* null_struct, OCIType* tdo, const OraText** names, const ub4* lengths, ub4 name_count, const ub4* indexes, ub4 index_count, OCIInd null_status, const void* attr_null_struct, const void* attr_value)) \
  X(Object, OCIObjectUnmark, "OCIObjectUnmark", sword, (OCIEnv* env, OCIError* err, void* object)) \
  X(Object, OCIObjectUnmarkByRef, "OCIObjectUnmarkByRef", sword, (OCIEnv* env, OCIError* err, OCIRef* ref)) \
  X(Object, OCIObjectUnpin, "OCIObjectUnpin", sword, (OCIEnv* env, OCIError* err, void* object)) \
  X(Object, OCITypeByName, "OCITypeByName", sword, (OCIEnv* env, OCIError* err, const OCISvcCtx* svc, const OraText* schema_name, ub4 s_length, const OraText* type_name, ub4 t_length, const OraText* version_name, ub4 v_length, OCIDuration pin_duration, int get_option, OCIType** tdo)) \
  X(Object, OCITypeByRef, "OCITypeByRef", sword, (OCIEnv* env, OCIError* err, const OCIRef* type_ref, OCIDuration pin_duration, int get_option, OCIType** tdo)) \
  X(Object, OCICollAppend, "OCICollAppend", sword, (OCIEnv* env, OCIError* err, const void* elem, const void* elemind, OCIColl* coll)) \
  X(Object, OCICollAssign, "OCICollAssign", sword, (OCIEnv* env, OCIError* err, const OCIColl* rhs, OCIColl* lhs)) \
  X(Object, OCICollAssignElem, "OCICollAssignElem", sword, (OCIEnv* env, OCIError* err, sb4 index, const void* elem, const void* elemind, OCIColl* coll)) \
  X(Object, OCICollGetElem, "OCICollGetElem", sword, (OCIEnv* env, OCIError* err, const OCIColl* coll, sb4 index, oraboolean* exists, void** elem, void** elemind)) \
  X(Object, OCICollMax, "OCICollMax", sb4, (OCIEnv* env, const OCIColl* coll)) \
  X(Object, OCICollSize, "OCICollSize", sword, (OCIEnv* env, OCIError* err, const OCIColl* coll, sb4* size)) \
  X(Object, OCICollTrim, "OCICollTrim", sword, (OCIEnv* env, OCIError* err, sb4 trim_num, OCIColl* coll)) \
  X(Object, OCIDateAssign, "OCIDateAssign", sword, (OCIError* err, const OCIDate* from, OCIDate* to)) \
  X(Object, OCIDateFromText, "OCIDateFromText", sword, (OCIError* err, const OraText* date_str, ub4 d_str_length, const OraText* fmt, ub1 fmt_length, const OraText* lang_name, ub4 lang_length, OCIDate* date)) \
  X(Object, OCIDateGetDate, "OCIDateGetDate", void, (const OCIDate* date, sb2* year, ub1* month, ub1* day)) \
  X(Object, OCIDateGetTime, "OCIDateGetTime", void, (const OCIDate* date, ub1* hour, ub1* min, ub1* sec)) \
  X(Object, OCIDateSetDate, "OCIDateSetDate", void, (OCIDate* date, sb2 year, ub1 month, ub1 day)) \
  X(Object, OCIDateSetTime, "OCIDateSetTime", void, (OCIDate* date, ub1 hour, ub1 min, ub1 sec)) \
  X(Object, OCIDateToText, "OCIDateToText", sword, (OCIError* err, const OCIDate* date, const OraText* fmt, ub1 fmt_length, const OraText* lang_name, ub4 lang_length, ub4* buf_size, OraText* buf)) \
  X(Object, OCINumberAssign, "OCINumberAssign", sword, (OCIError* err, const OCINumber* from, OCINumber* to)) \
  X(Object, OCINumberCmp, "OCINumberCmp", sword, (OCIError* err, const OCINumber* number1, const OCINumber* number2, sword* result)) \
  X(Object, OCINumberFromInt, "OCINumberFromInt", sword, (OCIError* err, const void* inum, ub4 inum_length, ub4 inum_s_flag, OCINumber* number)) \
  X(Object, OCINumberFromReal, "OCINumberFromReal", sword, (OCIError* err, const void* rnum, ub4 rnum_length, OCINumber* number)) \
  X(Object, OCINumberFromText, "OCINumberFromText", sword, (OCIError* err, const OraText* str, ub4 str_length, const OraText* fmt, ub4 fmt_length, const OraText* nls_params, ub4 nls_p_length, OCINumber* number)) \
  X(Object, OCINumberToInt, "OCINumberToInt", sword, (OCIError* err, const OCINumber* number, ub4 rsl_length, ub4 rsl_flag, void* rsl)) \
  X(Object, OCINumberToReal, "OCINumberToReal", sword, (OCIError* err, const OCINumber* number, ub4 rsl_length, void* rsl)) \
  X(Object, OCINumberToText, "OCINumberToText", sword, (OCIError* err, const OCINumber* number, const OraText* fmt, ub4 fmt_length, const OraText* nls_params, ub4 nls_p_length, ub4* buf_size, OraText* buf)) \
  X(Object, OCIRefAssign, "OCIRefAssign", sword, (OCIEnv* env, OCIError* err, const OCIRef* source, OCIRef** target)) \
  X(Object, OCIRefClear, "OCIRefClear", void, (OCIEnv* env, OCIRef* ref)) \
  X(Object, OCIRefIsEqual, "OCIRefIsEqual", oraboolean, (OCIEnv* env, const OCIRef* x, const OCIRef* y)) \
  X(Object, OCIRefIsNull, "OCIRefIsNull", oraboolean, (OCIEnv* env, const OCIRef* ref)) \
  X(Object, OCIRefToHex, "OCIRefToHex", sword, (OCIEnv* env, OCIError* err, const OCIRef* ref, OraText* hex, ub4* hex_length)) \
  X(Object, OCIStringAllocSize, "OCIStringAllocSize", sword, (OCIEnv* env, OCIError* err, const OCIString* vs, ub4* allocsize)) \
  X(Object, OCIStringAssign, "OCIStringAssign", sword, (OCIEnv* env, OCIError* err, const OCIString* rhs, OCIString** lhs)) \
  X(Object, OCIStringAssignText, "OCIStringAssignText", sword, (OCIEnv* env, OCIError* err, const OraText* rhs, ub4 rhs_len, OCIString** lhs)) \
  X(Object, OCIStringPtr, "OCIStringPtr", OraText*, (OCIEnv* env, const OCIString* vs)) \
  X(Object, OCIStringResize, "OCIStringResize", sword, (OCIEnv* env, OCIError* err, ub4 new_size, OCIString** str)) \
  X(Object, OCIStringSize, "OCIStringSize", ub4, (OCIEnv* env, const OCIString* vs)) \
  X(Object, OCITableDelete, "OCITableDelete", sword, (OCIEnv* env, OCIError* err, sb4 index, OCIColl* tbl)) \
  X(Object, OCITableExists, "OCITableExists", sword, (OCIEnv* env, OCIError* err, const OCIColl* tbl, sb4 index, oraboolean* exists)) \
  X(Object, OCITableFirst, "OCITableFirst", sword, (OCIEnv* env, OCIError* err, const OCIColl* tbl, sb4* index)) \
  X(Object, OCITableLast, "OCITableLast", sword, (OCIEnv* env, OCIError* err, const OCIColl* tbl, sb4* index)) \
  X(Object, OCITableNext, "OCITableNext", sword, (OCIEnv* env, OCIError* err, sb4 index, const OCIColl* tbl, sb4* next_index, oraboolean* exists)) \
  X(Object, OCITablePrev, "OCITablePrev", sword, (OCIEnv* env, OCIError* err, sb4 index, const OCIColl* tbl, sb4* prev_index, oraboolean* exists)) \
  X(Object, OCITableSize, "OCITableSize", sword, (OCIEnv* env, OCIError* err, const OCIColl* tbl, sb4* size)) \
  /* Version 8100 group */ \
  X(V8100, OCIEnvCreate, "OCIEnvCreate", sword, (OCIEnv** envp, ub4 mode, void* ctxp, OCIMallocProc malocfp, OCIReallocProc ralocfp, OCIFreeProc mfreefp, size_t xtramem_sz, void** usrmempp)) \
  X(V8100, OCIDirPathAbort, "OCIDirPathAbort", sword, (OCIDirPathCtx* dpctx, OCIError* errhp)) \
  X(V8100, OCIDirPathColArrayEntryGet, "OCIDirPathColArrayEntryGet", sword, (OCIDirPathColArray* dpca, OCIError* errhp, ub4 rownum, ub2 colIdx, ub1** cvalpp, ub4* clenp, ub1* cflgp)) \
  X(V8100, OCIDirPathColArrayEntrySet, "OCIDirPathColArrayEntrySet", sword, (OCIDirPathColArray* dpca, OCIError* errhp, ub4 rownum, ub2 colIdx, ub1* cvalp, ub4 clen, ub1 cflg)) \
  X(V8100, OCIDirPathColArrayRowGet, "OCIDirPathColArrayRowGet", sword, (OCIDirPathColArray* dpca, OCIError* errhp, ub4 rownum, ub1*** cvalppp, ub4** clenpp, ub1** cflgpp)) \
  X(V8100, OCIDirPathColArrayReset, "OCIDirPathColArrayReset", sword, (OCIDirPathColArray* dpca, OCIError* errhp)) \
  X(V8100, OCIDirPathColArrayToStream, "OCIDirPathColArrayToStream", sword, (OCIDirPathColArray* dpca, const OCIDirPathCtx* dpctx, OCIDirPathStream* dpstr, OCIError* errhp, ub4 rowcnt, ub4 rowoff)) \
  X(V8100, OCIDirPathFinish, "OCIDirPathFinish", sword, (OCIDirPathCtx* dpctx, OCIError* errhp)) \
  X(V8100, OCIDirPathLoadStream, "OCIDirPathLoadStream", sword, (OCIDirPathCtx* dpctx, OCIDirPathStream* dpstr, OCIError* errhp)) \
  X(V8100, OCIDirPathPrepare, "OCIDirPathPrepare", sword, (OCIDirPathCtx* dpctx, OCISvcCtx* svchp, OCIError* errhp)) \
  X(V8100, OCIDirPathStreamReset, "OCIDirPathStreamReset", sword, (OCIDirPathStream* dpstr, OCIError* errhp)) \
  /* Version 9000 group */ \
  X(V9000, OCIEnvNlsCreate, "OCIEnvNlsCreate", sword, (OCIEnv** envp, ub4 mode, void* ctxp, OCIMallocProc malocfp, OCIReallocProc ralocfp, OCIFreeProc mfreefp, size_t xtramem_sz, void** usrmempp, ub2 charset, ub2 ncharset)) \
  X(V9000, OCIDateTimeConstruct, "OCIDateTimeConstruct", sword, (void* hndl, OCIError* err, OCIDateTime* datetime, sb2 yr, ub1 mnth, ub1 dy, ub1 hr, ub1 mm, ub1 ss, ub4 fsec, OraText* timezone, size_t timezone_length)) \
  X(V9000, OCIDateTimeCheck, "OCIDateTimeCheck", sword, (void* hndl, OCIError* err, const OCIDateTime* date, ub4* valid)) \
  X(V9000, OCIDateTimeFromText, "OCIDateTimeFromText", sword, (void* hndl, OCIError* err, const OraText* date_str, size_t dstr_length, const OraText* fmt, ub1 fmt_length, const OraText* lang_name, size_t lang_length, OCIDateTime* datetime)) \
  X(V9000, OCIDateTimeToText, "OCIDateTimeToText", sword, (void* hndl, OCIError* err, const OCIDateTime* date, const OraText* fmt, ub1 fmt_length, ub1 fsprec, const OraText* lang_name, size_t lang_length, ub4* buf_size, OraText* buf)) \
  X(V9000, OCIDateTimeGetDate, "OCIDateTimeGetDate", sword, (void* hndl, OCIError* err, const OCIDateTime* datetime, sb2* yr, ub1* mnth, ub1* dy)) \
  X(V9000, OCIDateTimeGetTime, "OCIDateTimeGetTime", sword, (void* hndl, OCIError* err, OCIDateTime* datetime, ub1* hr, ub1* mm, ub1* ss, ub4* fsec)) \
  X(V9000, OCIDateTimeGetTimeZoneOffset, "OCIDateTimeGetTimeZoneOffset", sword, (void* hndl, OCIError* err, const OCIDateTime* datetime, sb1* hr, sb1* mm)) \
  X(V9000, OCIDateTimeGetTimeZoneName, "OCIDateTimeGetTimeZoneName", sword, (void* hndl, OCIError* err, const OCIDateTime* datetime, ub1* buf, ub4* buflen)) \
  X(V9000, OCIDateTimeAssign, "OCIDateTimeAssign", sword, (void* hndl, OCIError* err, const OCIDateTime* from, OCIDateTime* to)) \
  X(V9000, OCIDateTimeCompare, "OCIDateTimeCompare", sword, (void* hndl, OCIError* err, const OCIDateTime* date1, const OCIDateTime* date2, sword* result)) \
  X(V9000, OCIIntervalFromText, "OCIIntervalFromText", sword, (void* hndl, OCIError* err, const OraText* inpstring, size_t str_len, OCIInterval* result)) \
  X(V9000, OCIIntervalToText, "OCIIntervalToText", sword, (void* hndl, OCIError* err, const OCIInterval* interval, ub1 lfprec, ub1 fsprec, OraText* buffer, size_t buflen, size_t* resultlen)) \
  X(V9000, OCIIntervalCheck, "OCIIntervalCheck", sword, (void* hndl, OCIError* err, const OCIInterval* interval, ub4* valid)) \
  X(V9000, OCIIntervalAssign, "OCIIntervalAssign", sword, (void* hndl, OCIError* err, const OCIInterval* ininter, OCIInterval* outinter)) \
  X(V9000, OCIIntervalCompare, "OCIIntervalCompare", sword, (void* hndl, OCIError* err, OCIInterval* inter1, OCIInterval* inter2, sword* result)) \
  X(V9000, OCIIntervalSetYearMonth, "OCIIntervalSetYearMonth", sword, (void* hndl, OCIError* err, sb4 yr, sb4 mnth, OCIInterval* result)) \
  X(V9000, OCIIntervalGetYearMonth, "OCIIntervalGetYearMonth", sword, (void* hndl, OCIError* err, sb4* yr, sb4* mnth, const OCIInterval* result)) \
  X(V9000, OCIIntervalSetDaySecond, "OCIIntervalSetDaySecond", sword, (void* hndl, OCIError* err, sb4 dy, sb4 hr, sb4 mm, sb4 ss, sb4 fsec, OCIInterval* result)) \
  X(V9000, OCIIntervalGetDaySecond, "OCIIntervalGetDaySecond", sword, (void* hndl, OCIError* err, sb4* dy, sb4* hr, sb4* mm, sb4* ss, sb4* fsec, const OCIInterval* result)) \
  X(V9000, OCIIntervalFromNumber, "OCIIntervalFromNumber", sword, (void* hndl, OCIError* err, OCIInterval* inter, OCINumber* number)) \
  X(V9000, OCIPing, "OCIPing", sword, (OCISvcCtx* svchp, OCIError* errhp, ub4 mode)) \
  X(V9000, OCIXMLTypeNew, "OCIXMLTypeNew", sword, (OCISvcCtx* svchp, OCIError* errhp, OCIDuration dur, OraText* elname, ub4 elname_Len, OraText* schemaURL, ub4 schemaURL_Len, void** retInstance)) \
  X(V9000, OCIXMLTypeCreateFromSrc, "OCIXMLTypeCreateFromSrc", sword, (OCISvcCtx* svchp, OCIError* errhp, OCIDuration dur, ub1 src_type, void* src_ptr, sb4 ind, void** retInstance)) \
  X(V9000, OCIXMLTypeExtract, "OCIXMLTypeExtract", sword, (OCIError* errhp, void* doc, OCIDuration dur, OraText* xpathexpr, ub4 xpathexpr_Len, OraText* nsmap, ub4 nsmap_Len, void** retDoc)) \
  X(V9000, OCIXMLTypeTransform, "OCIXMLTypeTransform", sword, (OCIError* errhp, OCIDuration dur, void* doc, void* xsldoc, void** retDoc)) \
  X(V9000, OCIXMLTypeExists, "OCIXMLTypeExists", sword, (OCIError* errhp, void* doc, OraText* xpathexpr, ub4 xpathexpr_Len, OraText* nsmap, ub4 nsmap_Len, ub4* retval)) \
  X(V9000, OCIXMLTypeIsSchemaBased, "OCIXMLTypeIsSchemaBased", sword, (OCIError* errhp, void* doc, ub4* retval)) \
  X(V9000, OCIXMLTypeGetSchema, "OCIXMLTypeGetSchema", sword, (OCIError* errhp, void* doc, void** schemadoc, OraText** schemaURL, ub4* schemaURL_Len, OraText** rootelem, ub4* rootelem_Len)) \
  X(V9000, OCIXMLTypeValidate, "OCIXMLTypeValidate", sword, (OCIError* errhp, void* doc, OraText* schemaURL, ub4 schemaURL_Len, ub4* retval)) \
  X(V9000, OCIXMLTypeGetDOM, "OCIXMLTypeGetDOM", sword, (OCIError* errhp, void* doc, OCIDuration dur, OCIDOMDocument** retDom)) \
  X(V9000, OCIXMLTypeGetFromDOM, "OCIXMLTypeGetFromDOM", sword, (OCIError* errhp, OCIDOMDocument* domdoc, void** retXMLType)) \
  X(V9000, OCIDOMFree, "OCIDOMFree", sword, (OCIError* errhp, OCIDOMDocument* domdoc)) \
  X(V9000, OCIAnyDataAccess, "OCIAnyDataAccess", sword, (OCISvcCtx* svchp, OCIError* errhp, OCIAnyData* sdata, OCITypeCode tc, OCIType* type, void* ind, void* data_val, ub4* length)) \
  X(V9000, OCIAnyDataConvert, "OCIAnyDataConvert", sword, (OCISvcCtx* svchp, OCIError* errhp, OCITypeCode tc, OCIType* type, OCIDuration dur, void* ind, void* data_val, ub4 len, OCIAnyData** sdata)) \
  X(V9000, OCIAnyDataGetType, "OCIAnyDataGetType", sword, (OCISvcCtx* svchp, OCIError* errhp, OCIAnyData* sdata, OCITypeCode* tc, OCIType** type)) \
  X(V9000, OCIRowidToChar, "OCIRowidToChar", sword, (OCIRowid* rowidDesc, OraText* outbfp, ub2* outbflp, OCIError* errhp)) \
  X(V9000Client, OCIPStreamFromXMLType, "OCIPStreamFromXMLType", sword, (OCIError* errhp, void* xmltype, OCIPStream** stream, ub4 mode)) \
  X(V9000Client, OCIPStreamRead, "OCIPStreamRead", sword, (OCIError* errhp, OCIPStream* stream, void* bufp, sb8* len, ub4 mode)) \
  X(V9000Client, OCIPStreamClose, "OCIPStreamClose", sword, (OCIError* errhp, OCIPStream* stream)) \
  X(V9000, OCIStmtPrepare2, "OCIStmtPrepare2", sword, (OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, const OraText* key, ub4 key_len, ub4 language, ub4 mode)) \
  X(V9000, OCIStmtRelease, "OCIStmtRelease", sword, (OCIStmt* stmtp, OCIError* errhp, const OraText* key, ub4 key_len, ub4 mode)) \
  X(V9000, OCIStmtGetNextResult, "OCIStmtGetNextResult", sword, (OCIStmt* stmtp, OCIError* errhp, void** result, ub4* rtype, ub4 mode)) \
  X(DirectOnly, OCIStmtPrepare3, "OCIStmtPrepare3", sword, (OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len, ub4 language, ub4 mode)) \
  /* Version 10000 group */ \
  X(V10000, OCILobRead2, "OCILobRead2", sword, (OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub8* byte_amtp, ub8* char_amtp, ub8 offset, void* bufp, ub8 bufl, ub1 piece, void* ctxp, OCICallbackLobRead2 cbfp, ub2 csid, ub1 csfrm))

// The entries of the version 7 table: X(Field, Result, Parameters). Cursor
// and logon data areas are opaque blocks of the caller.
#define RENOVO_OCI7_ENTRIES(X) \
  X(obindps, sword, (void* cursor, ub1 opcode, OraText* sqlvar, sb4 sqlvl, ub1* pvctx, sb4 progvl, sword ftype, sword scale, sb2* indp, ub2* alen, ub2* arcode, sb4 pv_skip, sb4 ind_skip, sb4 alen_skip, sb4 rc_skip, ub4 maxsiz, ub4* cursiz, OraText* fmt, sb4 fmtl, sword fmtt)) \
  X(obndra, sword, (void* cursor, OraText* sqlvar, sword sqlvl, ub1* progv, sword progvl, sword ftype, sword scale, sb2* indp, ub2* alen, ub2* arcode, ub4 maxsiz, ub4* cursiz, OraText* fmt, sword fmtl, sword fmtt)) \
  X(obndrn, sword, (void* cursor, sword sqlvn, ub1* progv, sword progvl, sword ftype, sword scale, sb2* indp, OraText* fmt, sword fmtl, sword fmtt)) \
  X(obndrv, sword, (void* cursor, OraText* sqlvar, sword sqlvl, ub1* progv, sword progvl, sword ftype, sword scale, sb2* indp, OraText* fmt, sword fmtl, sword fmtt)) \
  X(obreak, sword, (void* lda)) \
  X(ocan, sword, (void* cursor)) \
  X(oclose, sword, (void* cursor)) \
  X(ocof, sword, (void* lda)) \
  X(ocom, sword, (void* lda)) \
  X(ocon, sword, (void* lda)) \
  X(odefin, sword, (void* cursor, sword pos, ub1* buf, sword bufl, sword ftype, sword scale, sb2* indp, OraText* fmt, sword fmtl, sword fmtt, ub2* rlen, ub2* rcode)) \
  X(odefinps, sword, (void* cursor, ub1 opcode, sword pos, ub1* bufctx, sb4 bufl, sword ftype, sword scale, sb2* indp, OraText* fmt, sb4 fmtl, sword fmtt, ub2* rlen, ub2* rcode, sb4 pv_skip, sb4 ind_skip, sb4 alen_skip, sb4 rc_skip)) \
  X(odescr, sword, (void* cursor, sword pos, sb4* dbsize, sb2* dbtype, sb1* cbuf, sb4* cbufl, sb4* dsize, sb2* prec, sb2* scale, sb2* nullok)) \
  X(odessp, sword, (void* lda, OraText* objnam, size_t onlen, ub1* rsv1, size_t rsv1ln, ub1* rsv2, size_t rsv2ln, ub2* ovrld, ub2* pos, ub2* level, OraText** argnam, ub2* arnlen, ub2* dtype, ub1* defsup, ub1* mode, ub4* dtsiz, sb2* prec, sb2* scale, ub1* radix, ub4* spare, ub4* arrsiz)) \
  X(oerhms, sword, (void* lda, sb2 rcode, OraText* buf, sword bufsiz)) \
  X(oermsg, sword, (sb2 rcode, OraText* buf)) \
  X(oexec, sword, (void* cursor)) \
  X(oexfet, sword, (void* cursor, ub4 nrows, sword cancel, sword exact)) \
  X(oexn, sword, (void* cursor, sword iters, sword rowoff)) \
  X(ofen, sword, (void* cursor, sword nrows)) \
  X(ofetch, sword, (void* cursor)) \
  X(oflng, sword, (void* cursor, sword pos, ub1* buf, sb4 bufl, sword dtype, ub4* retl, sb4 offset)) \
  X(ognfd, sword, (void* cursor, ub1* piecep, void** ctxpp)) \
  X(olog, sword, (void* lda, ub1* hda, OraText* uid, sword uidl, OraText* pswd, sword pswdl, OraText* conn, sword connl, ub4 mode)) \
  X(ologof, sword, (void* lda)) \
  X(onbclr, sword, (void* lda)) \
  X(onbset, sword, (void* lda)) \
  X(onbtst, sword, (void* lda)) \
  X(oopt, sword, (void* cursor, sword rbopt, sword waitopt)) \
  X(oopen, sword, (void* cursor, void* lda, OraText* dbn, sword dbnl, sword arsize, OraText* uid, sword uidl)) \
  X(oparse, sword, (void* cursor, OraText* sqlstm, sb4 sqllen, sword defflg, ub4 lngflg)) \
  X(opinit, sword, (ub4 mode)) \
  X(orol, sword, (void* lda)) \
  X(ogetpi, sword, (void* cursor, ub1* piecep, void** ctxpp, ub4* iterp, ub4* indexp)) \
  X(osetpi, sword, (void* cursor, ub1 piece, void* bufp, ub4* lenp)) \
  X(sqllda, void, (void* lda)) \
  X(sqlld2, void, (void* lda, OraText* cname, sb4* cnlen))

// The entries of the distributed-transaction library: X(Field, Result, Parameters).
#define RENOVO_MTS_ENTRIES(X) \
  X(OraMTSSvcGet, sword, (OraText* lpUname, OraText* lpPsswd, OraText* lpDbnam, OCISvcCtx** pOCISvc, OCIEnv** pOCIEnv, ub4 ConFlg)) \
  X(OraMTSSvcRel, sword, (OCISvcCtx* OCISvc)) \
  X(OraMTSJoinTxn, sword, (OCISvcCtx* OCISvc, void* lpTrans)) \
  X(OraMTSEnlCtxGet, sword, (OraText* lpUname, OraText* lpPsswd, OraText* lpDbnam, OCISvcCtx* pOCISvc, OCIError* pOCIErr, ub4 dwFlags, void** pCtxt)) \
  X(OraMTSEnlCtxRel, sword, (void* pCtxt)) \
  X(OraMTSSvcEnlist, sword, (OCISvcCtx* OCISvc, OCIError* OCIErr, void* lpTrans, ub4 dwFlags))
// clang-format on

} // namespace renovo
