// core/CRXml.cpp - the stream writer and the XML text writer.
//
// The text writer keeps everything since the last write-out in FText. An open
// start tag ("<name" plus its attributes, no ">" yet) is always at the end of
// FText; FPosStack's top is where its next attribute goes, so that the
// namespace declaration of the tag stays first and attributes keep their
// order. Every writing operation first closes a pending start tag with ">"
// (CloseStartTag); WriteEndElement instead ends a tag with attributes and no
// content with " />". States: wsStart -> wsElement (start tag open) ->
// wsAttribute (it has attributes) -> wsContent (after text, element strings
// or end tags).
#include "core/CRXml.h"

#include "core/CLRClasses.h"
#include "core/CRConsts.h"
#include "platform/Files.h"
#include "rtl/Streams.h"

#include <algorithm>
#include <iterator>

namespace renovo {

RENOVO_CLASS_IMPL(XmlException, Exception)
RENOVO_CLASS_IMPL(StreamWriter, TObject)
RENOVO_CLASS_IMPL(XmlTextWriter, TObject)

// ---------------------------------------------------------------------------
// StreamWriter

static std::unique_ptr<TStream> OpenWriterFile(const String& Path, bool Append) {
  if (Append && FileSystem().FileExists(Path)) {
    auto Stream = std::make_unique<TFileStream>(Path, fmOpenReadWrite | fmShareDenyWrite);
    Stream->Seek(int64_t(0), soEnd);
    return Stream;
  }
  return std::make_unique<TFileStream>(Path, fmCreate);
}

StreamWriter::StreamWriter(const String& Path, bool Append)
    : FOwnedStream(OpenWriterFile(Path, Append)), FStream(FOwnedStream.get()),
      FEncoding(Encoding::ANSI()) {}

StreamWriter::StreamWriter(TStream& Output, const Encoding& AEncoding)
    : FStream(&Output), FEncoding(&AEncoding) {}

StreamWriter::~StreamWriter() = default;

void StreamWriter::Write(StringView Value) {
  const TBytes Bytes = FEncoding->GetBytes(Value);
  // In pieces a 32-bit count can carry, whatever the text's size.
  constexpr size_t Piece = size_t(1) << 30;
  for (size_t Done = 0; Done < Bytes.size(); Done += Piece)
    FStream->WriteBuffer(Bytes.data() + Done,
                         static_cast<int32_t>(std::min(Piece, Bytes.size() - Done)));
}

void StreamWriter::WriteLine(StringView Value) {
  Write(Value);
  Write(sLineBreak);
}

// ---------------------------------------------------------------------------
// Escaping

static bool IsHighSurrogate(Char C) {
  return C >= 0xD800 && C <= 0xDBFF;
}
static bool IsLowSurrogate(Char C) {
  return C >= 0xDC00 && C <= 0xDFFF;
}

// The characters written as references, each with its reference.
static const struct {
  Char C;
  const char16_t* Ref;
} XmlRefs[] = {
    {u'&', u"&#x26;"}, {u'\'', u"&#x27;"}, {u'"', u"&#x22;"}, {u'<', u"&#x3c;"},
    {u'>', u"&#x3e;"}, {u'\t', u"&#x9;"},  {u'\n', u"&#xa;"}, {u'\r', u"&#xd;"},
};

String XmlEscape(StringView Value) {
  String Result;
  Result.reserve(Value.size());
  for (size_t I = 0; I < Value.size(); ++I) {
    const Char C = Value[I];
    if (C > u'>' && C < 0xD800) { // most text: nothing to look up
      Result += C;
      continue;
    }
    const auto Ref = std::find_if(std::begin(XmlRefs), std::end(XmlRefs),
                                  [C](const auto& R) { return R.C == C; });
    if (Ref != std::end(XmlRefs)) {
      Result += Ref->Ref;
    } else if (IsHighSurrogate(C) && I + 1 < Value.size() && IsLowSurrogate(Value[I + 1])) {
      Result += C;
      Result += Value[++I];
    } else if (C < 0x20 || C == 0xFFFE || C == 0xFFFF || IsHighSurrogate(C) || IsLowSurrogate(C)) {
      Result += Char(0xFFFD);
    } else {
      Result += C;
    }
  }
  return Result;
}

// ---------------------------------------------------------------------------
// XmlTextWriter

static constexpr int TextCapacity = 8192;

XmlTextWriter::XmlTextWriter(StreamWriter& W)
    : FText(std::make_unique<WideStringBuilder>(TextCapacity)), FWriter(&W) {}

XmlTextWriter::~XmlTextWriter() = default;

String XmlTextWriter::GetIndent() const {
  if (FFormatting != fmtIndented || FDepth <= 0 || FIndentation <= 0)
    return String();
  return String(static_cast<size_t>(FDepth) * static_cast<size_t>(FIndentation), FIndentChar);
}

String XmlTextWriter::QuotedValue(StringView Value) const {
  String Result(1, FQuoteChar);
  Result += XmlEscape(Value);
  Result += FQuoteChar;
  return Result;
}

void XmlTextWriter::CloseStartTag() {
  if (FWriteState != wsElement && FWriteState != wsAttribute)
    return;
  if (!FPosStack.empty())
    FPosStack.pop_back();
  int Len = FText->Length();
  while (Len > 0 && FText->GetChar(Len - 1) <= u' ')
    --Len;
  FText->SetLength(Len);
  FText->Append(u'>');
}

void XmlTextWriter::FlushText() {
  const String Text = FText->ToString();
  FText->SetLength(0);
  FWriter->Write(Text);
}

void XmlTextWriter::WriteStartElement(StringView Prefix, StringView LocalName, StringView Ns) {
  if (!Prefix.empty() && Ns.empty())
    throw XmlException(LoadResString(SXmlPrefixWithoutNamespace));
  CloseStartTag();
  if (FWriteState == wsContent)
    FlushText();
  if (FDepth > 0)
    FText->Append(sLineBreak);
  FText->Append(GetIndent());
  String Name;
  if (!Prefix.empty()) {
    Name = Prefix;
    Name += u':';
  }
  Name += LocalName;
  FText->Append(u'<');
  FText->Append(Name);
  if (!Ns.empty()) {
    if (Prefix.empty()) {
      FText->Append(u" xmlns=");
    } else {
      FText->Append(u" xmlns:");
      FText->Append(Prefix);
      FText->Append(u'=');
    }
    FText->Append(QuotedValue(Ns));
  }
  FPosStack.push_back(FText->Length());
  ++FDepth;
  FTagStack.push_back(std::move(Name));
  FWriteState = wsElement;
}

void XmlTextWriter::WriteAttributeString(StringView Prefix, StringView LocalName, StringView Ns,
                                         StringView Value) {
  if (FWriteState != wsElement && FWriteState != wsAttribute)
    throw XmlException(LoadResString(SXmlAttributeInContent));
  if (!Prefix.empty() && Ns.empty())
    throw XmlException(LoadResString(SXmlPrefixWithoutNamespace));
  // An attribute is in no namespace unless it has a prefix: a declaration
  // without one would change the element's default namespace instead.
  if (Prefix.empty() && !Ns.empty())
    throw XmlException(LoadResString(SXmlNamespaceWithoutPrefix));
  String Text(1, u' ');
  if (!Prefix.empty()) {
    Text += Prefix;
    Text += u':';
  }
  Text += LocalName;
  Text += u'=';
  Text += QuotedValue(Value);
  if (!Ns.empty()) {
    Text += u" xmlns:";
    Text += Prefix;
    Text += u'=';
    Text += QuotedValue(Ns);
  }
  RENOVO_ASSERT(!FPosStack.empty());
  const int Pos = FPosStack.back();
  FPosStack.pop_back();
  FText->Insert(Pos, Text);
  FPosStack.push_back(Pos + static_cast<int>(Text.size()));
  FWriteState = wsAttribute;
}

void XmlTextWriter::WriteEndElement() {
  if (FWriteState != wsAttribute) {
    WriteFullEndElement();
    return;
  }
  --FDepth;
  FText->Append(u" />");
  FPosStack.pop_back();
  FTagStack.pop_back();
  FWriteState = wsContent;
  FlushText();
}

void XmlTextWriter::WriteFullEndElement() {
  if (FTagStack.empty())
    throw XmlException(LoadResString(SXmlNoStartTag));
  --FDepth;
  CloseStartTag();
  const String Name = std::move(FTagStack.back());
  FTagStack.pop_back();
  // A closing tag goes on a line of its own, unless the text before it
  // already ends a line.
  const int Len = FText->Length();
  if (Len == 0 ||
      (Len > 1 && FText->GetChar(Len - 1) != u'\n' && FText->GetChar(Len - 2) != u'\r')) {
    FText->Append(sLineBreak);
    FText->Append(GetIndent());
  }
  FText->Append(u"</");
  FText->Append(Name);
  FText->Append(u'>');
  FWriteState = wsContent;
  FlushText();
}

void XmlTextWriter::WriteElementString(StringView LocalName, StringView Ns, StringView Value) {
  CloseStartTag();
  // Directly after its parent's start tag the element is indented one level
  // deeper than the elements that follow it.
  const bool Deeper = FWriteState == wsElement;
  if (Deeper)
    ++FDepth;
  FText->Append(sLineBreak);
  FText->Append(GetIndent());
  FText->Append(u'<');
  FText->Append(LocalName);
  if (!Ns.empty()) {
    FText->Append(u" xmlns=");
    FText->Append(QuotedValue(Ns));
  }
  FText->Append(u'>');
  if (!Value.empty())
    FText->Append(XmlEscape(Value));
  FText->Append(u"</");
  FText->Append(LocalName);
  FText->Append(u'>');
  if (Deeper)
    --FDepth;
  FWriteState = wsContent;
  FlushText();
}

void XmlTextWriter::WriteString(StringView Text) {
  CloseStartTag();
  FText->Append(Text);
  FWriteState = wsContent;
}

void XmlTextWriter::Close() {
  if (FWriteState == wsElement || FWriteState == wsAttribute) {
    CloseStartTag();
    FWriteState = wsContent;
  }
  FlushText();
}

} // namespace renovo
