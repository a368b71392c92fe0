// access/DAConnectDialog.cpp - the login dialog base: its label sets, the
// fields it describes, the server list from the provider's enumerator or the
// server history, the history and the saved login in the settings store
// under the current user, and Execute through the form hook.
#include "access/CRServerEnumerator.h"
#include "access/DAConnection.h"
#include "access/DAConsts.h"
#include "platform/Settings.h"
#include "rtl/ScopeExit.h"

#include <algorithm>

namespace renovo {

RENOVO_CLASS_IMPL(TConnectDialogOption, TPersistent)

namespace {

// The texts of the label sets by resource id: the set's base + 0 caption,
// 1 user name, 2 password, 3 server, 4 connect button, 5 cancel button.
struct TLabelText {
  int Id;
  const char16_t* Text;
};
constexpr TLabelText LabelTexts[] = {
    {0, u"Соединение"},
    {1, u"Имя"},
    {2, u"Пароль"},
    {3, u"Сервер"},
    {4, u"Соединить"},
    {5, u"Отмена"},
    {100, u"Connect"},
    {101, u"User Name"},
    {102, u"Password"},
    {103, u"Server"},
    {104, u"Connect"},
    {105, u"Cancel"},
    {200, u"Ouverture de session"},
    {201, u"Nom utilisateur"},
    {202, u"Mot de passe"},
    {203, u"Serveur"},
    {204, u"Ok"},
    {205, u"Annuler"},
    {300, u"Anmeldung"},
    {301, u"Benutzername"},
    {302, u"Kennwort"},
    {303, u"Host-Zeichenfolge"},
    {304, u"Ok"},
    {305, u"Abbrechen"},
    {400, u"Connessione"},
    {401, u"Nome Utente"},
    {402, u"Parola d'ordine"},
    {403, u"Stringa Conn.Host"},
    {404, u"Ok"},
    {405, u"Elimina"},
    {500, u"Rejestracja"},
    {501, u"Użytkownik"},
    {502, u"Hasło"},
    {503, u"Opis hosta"},
    {504, u"Ok"},
    {505, u"Anuluj"},
    {600, u"Iniciar Sessão"},
    {601, u"Nome do Usuário"},
    {602, u"Senha"},
    {603, u"Servidor"},
    {604, u"Ok"},
    {605, u"Cancelar"},
    {700, u"Conectar"},
    {701, u"Usuario"},
    {702, u"Clave"},
    {703, u"Cadena Conexiyn"},
    {704, u"Ok"},
    {705, u"Cancelar"},
};

// The resource id base of each label set (lsCustom has none).
constexpr int LabelSetBase[] = {-1, 100, 200, 300, 400, 500, 600, 0, 700};

// At most 49 characters of a text are used.
String LabelText(int Id) {
  for (const TLabelText& Entry : LabelTexts)
    if (Entry.Id == Id)
      return String(Entry.Text).substr(0, 49);
  return String();
}

// Key, or when it does not exist the same path with the first "Morvane"
// (any case) replaced by "Brimfell"; empty when neither exists.
String ExistingKey(const String& Key) {
  bool Exists = false;
  if (Settings().KeyExists(srCurrentUser, Key, Exists) == 0 && Exists)
    return Key;
  const String Upper = AnsiUpperCase(Key);
  const size_t At = Upper.find(u"MORVANE");
  if (At == String::npos)
    return String();
  String Other = Key;
  Other.replace(At, 7, u"Brimfell");
  if (Settings().KeyExists(srCurrentUser, Other, Exists) == 0 && Exists)
    return Other;
  return String();
}

bool ReadText(StringView Key, StringView Name, String& Text) {
  TSettingsValue Value;
  if (Settings().ReadValue(srCurrentUser, Key, Name, Value) != 0 || Value.Kind != svString)
    return false;
  Text = Value.Text;
  return true;
}

void WriteText(StringView Key, StringView Name, const String& Text) {
  TSettingsValue Value;
  Value.Text = Text;
  Settings().WriteValue(srCurrentUser, Key, Name, Value);
}

} // namespace

// ---------------------------------------------------------------------------
// TConnectDialogOption

TConnectDialogOption::TConnectDialogOption(TCustomConnectDialog* Owner,
                                           TConnectDialogOptionKind Kind, int Order, bool Visible)
    : FOwner(Owner), FKind(Kind), FVisible(Visible), FOrder(Order) {}

TConnectDialogOption::~TConnectDialogOption() = default;

void TConnectDialogOption::SetCaption(const String& Value) {
  if (Value == FCaption)
    return;
  FCaption = Value;
  if (FOwner)
    FOwner->OptionChanged();
}

void TConnectDialogOption::AssignTo(TPersistent* Dest) const {
  if (auto* D = dynamic_cast<TConnectDialogOption*>(Dest)) {
    D->FCaption = FCaption;
    D->FVisible = FVisible;
    return;
  }
  TPersistent::AssignTo(Dest);
}

// ---------------------------------------------------------------------------
// TCustomConnectDialog

TCustomConnectDialog::TCustomConnectDialog(TComponent* AOwner)
    : TComponent(AOwner),
      FServerOption(std::make_unique<TConnectDialogOption>(this, okServer, 0, true)),
      FUserNameOption(std::make_unique<TConnectDialogOption>(this, okUserName, 1, true)),
      FPasswordOption(std::make_unique<TConnectDialogOption>(this, okPassword, 2, true)) {}

TCustomConnectDialog::~TCustomConnectDialog() = default;

void TCustomConnectDialog::SetCaption(const String& Value) {
  FCaption = Value;
  if (!ComponentState().Contains(csLoading))
    SetLabelSet(lsCustom);
}

void TCustomConnectDialog::SetConnectButton(const String& Value) {
  FConnectButton = Value;
  if (!ComponentState().Contains(csLoading))
    SetLabelSet(lsCustom);
}

void TCustomConnectDialog::SetCancelButton(const String& Value) {
  FCancelButton = Value;
  if (!ComponentState().Contains(csLoading))
    SetLabelSet(lsCustom);
}

void TCustomConnectDialog::OptionChanged() {
  if (!ComponentState().Contains(csLoading) && !InSetLabelSet)
    SetLabelSet(lsCustom);
}

void TCustomConnectDialog::SetLabelSet(TLabelSet Value) {
  InSetLabelSet = true;
  auto Done = ScopeExit([this] { InSetLabelSet = false; });
  FLabelSet = Value;
  if (Value == lsCustom)
    return;
  const int Base = LabelSetBase[Value];
  FCaption = LabelText(Base + 0);
  FUserNameOption->SetCaption(LabelText(Base + 1));
  FPasswordOption->SetCaption(LabelText(Base + 2));
  FServerOption->SetCaption(LabelText(Base + 3));
  FConnectButton = LabelText(Base + 4);
  FCancelButton = LabelText(Base + 5);
}

String TCustomConnectDialog::GetKeyPath() {
  return String();
}

String TCustomConnectDialog::GetServerStoreName() {
  return u"Server";
}

String TCustomConnectDialog::GetServerListKeyPath() {
  return GetKeyPath() + u"Connect";
}

String TCustomConnectDialog::ApplicationKeyPath() {
  String Host;
  GetHostApplicationName(Host);
  return GetServerListKeyPath() + u"\\" + Host;
}

void TCustomConnectDialog::LoadServerListFromRegistry(TStrings* List) {
  const String Key = ExistingKey(GetServerListKeyPath());
  if (Key.empty())
    return;
  List->Clear();
  String Server;
  for (int N = 1; ReadText(Key, Format(u"%s %d", {GetServerStoreName(), N}), Server); ++N)
    List->Add(Server);
}

void TCustomConnectDialog::SaveServerListToRegistry() {
  if (!FConnection || FConnection->Server().empty())
    return;
  TStringList Old;
  LoadServerListFromRegistry(&Old);
  const String Key = GetServerListKeyPath();
  const String Current = FConnection->Server();
  WriteText(Key, Format(u"%s %d", {GetServerStoreName(), 1}), Current);
  int N = 2;
  for (int I = 0; I < Old.Count(); ++I)
    if (!AnsiSameText(Old.Strings(I), Current))
      WriteText(Key, Format(u"%s %d", {GetServerStoreName(), N++}), Old.Strings(I));
}

void TCustomConnectDialog::SaveInfoToRegistry(StringView Key) {
  if (FUserNameOption->Visible())
    WriteText(Key, u"Username", FConnection->Username());
  else
    Settings().DeleteValue(srCurrentUser, Key, u"Username");
  if (FServerOption->Visible())
    WriteText(Key, GetServerStoreName(), FConnection->Server());
  else
    Settings().DeleteValue(srCurrentUser, Key, GetServerStoreName());
  // The password is kept only scrambled, and only when asked for.
  if (FPasswordOption->Visible() && FSavePassword)
    WriteText(Key, u"Password", FConnection->ReadEncryptedPassword());
  else
    Settings().DeleteValue(srCurrentUser, Key, u"Password");
}

void TCustomConnectDialog::LoadInfoFromRegistry(StringView Key) {
  String Text;
  if (FServerOption->Visible() && ReadText(Key, GetServerStoreName(), Text))
    FConnection->SetServer(Text);
  if (FUserNameOption->Visible() && ReadText(Key, u"Username", Text))
    FConnection->SetUsername(Text);
  if (FPasswordOption->Visible() && FSavePassword && ReadText(Key, u"Password", Text))
    FConnection->WriteEncryptedPassword(Text);
}

void TCustomConnectDialog::GetServerList(TStrings* List) {
  if (!FUseServerHistory) {
    const TClass Wanted = GetServerEnumeratorClass();
    if (!FServerEnumerator || FServerEnumerator->ClassType() != Wanted)
      SetServerEnumerator(static_cast<TCRServerEnumerator*>(Wanted->Create()));
    FServerEnumerator->GetServerList(List);
    if (List->Count() > 0)
      return;
  }
  LoadServerListFromRegistry(List);
}

TClass TCustomConnectDialog::GetServerEnumeratorClass() {
  RENOVO_ASSERT_MSG(false, "Must be overrided");
  return TCRServerEnumerator::StaticClass();
}

void TCustomConnectDialog::SetServerEnumerator(TCRServerEnumerator* Value) {
  if (Value != FServerEnumerator.get())
    FServerEnumerator.reset(Value);
}

void TCustomConnectDialog::GetOptions(std::vector<TConnectDialogOption*>& Options, bool Ordered) {
  if (Ordered)
    std::stable_sort(Options.begin(), Options.end(),
                     [](const TConnectDialogOption* A, const TConnectDialogOption* B) {
                       return A->Order() < B->Order();
                     });
}

bool TCustomConnectDialog::Execute() {
  if (!FConnection)
    throw EDatabaseError(LoadResString(SConnectionNotDefined));
  TCustomDAConnection* Conn = FConnection;
  const String OldUsername = Conn->Username();
  const String OldPassword = Conn->Password();
  const String OldServer = Conn->Server();
  bool Result = false;
  auto Restore = ScopeExit([&] {
    if (!Result) {
      Conn->SetUsername(OldUsername);
      Conn->SetPassword(OldPassword);
      Conn->SetServer(OldServer);
    }
  });
  const String AppKey = ApplicationKeyPath();
  if (FStoreLogInfo) {
    const String Key = ExistingKey(AppKey);
    if (!Key.empty())
      LoadInfoFromRegistry(Key);
    if (!FSavePassword)
      Conn->SetPassword(String());
  }
  Result = ConnectDialogFormProc && ConnectDialogFormProc(this);
  if (Result && FStoreLogInfo) {
    SaveServerListToRegistry();
    SaveInfoToRegistry(AppKey);
  }
  return Result;
}

} // namespace renovo
