// core/CRXml.h - a small forward-only XML writer: the stream writer that
// encodes text into a stream, and the XML text writer over it that the
// rowset export of the memory data set writes through.
#pragma once

#include "rtl/SysUtils.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace renovo {

class Encoding;
class TStream;
class WideStringBuilder;

// The XML writer's error: a call out of order or a prefix without namespace.
RENOVO_DECLARE_EXCEPTION(XmlException, Exception)

// Writes text into a stream in an encoding, with no preamble or byte-order
// mark. Errors of the stream and the encoding pass through. Belongs to one
// thread at a time.
class StreamWriter : public TObject {
  RENOVO_CLASS(StreamWriter)
public:
  // Opens the file Path and owns the stream. With Append and an existing
  // file, the file is opened for reading and writing and written at its end;
  // otherwise it is created, replacing a file of that name. The encoding is
  // the process ANSI code page. Raises EFCreateError or EFOpenError.
  StreamWriter(const String& Path, bool Append);
  // Writes into Output at its position; Output (not owned) and AEncoding
  // (a shared instance, not owned) must outlive the writer.
  StreamWriter(TStream& Output, const Encoding& AEncoding);
  ~StreamWriter() override;
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  void Write(StringView Value);
  // Value followed by CR LF.
  void WriteLine(StringView Value);
  // Nothing to do: every Write goes to the stream at once.
  void Close() {}
  void Flush() {}

  TStream& BaseStream() const { return *FStream; }
  const Encoding& CurrentEncoding() const { return *FEncoding; }

private:
  std::unique_ptr<TStream> FOwnedStream; // the file stream of the path form
  TStream* FStream;                      // FOwnedStream's or the caller's
  const Encoding* FEncoding;             // a shared instance, not owned
};

enum XmlFormatting : uint8_t { fmtNone, fmtIndented };
enum XmlWriteState : uint8_t { wsAttribute, wsClosed, wsContent, wsElement, wsStart };

// A forward-only XML writer. The text of the element being written is kept
// in a buffer, so that attributes can still be inserted into its start tag,
// and is written out at element ends, element strings and Close. Lines are
// separated by CR LF; with fmtIndented, each element starts on its own line
// indented by Indentation copies of IndentChar per open element.
//
// Attribute values, element-string values and namespaces are escaped so
// that any text comes back unchanged from a reader: & ' " < > become
// "&#x26;", "&#x27;", "&#x22;", "&#x3c;", "&#x3e;", and TAB, LF and CR
// become "&#x9;", "&#xa;" and "&#xd;" (a reader would otherwise turn them
// into blanks or join CR LF). Characters XML cannot carry at all, the other
// control characters below U+0020, U+FFFE, U+FFFF and surrogates not part of
// a pair, are each written as U+FFFD, the replacement character. Names and
// WriteString text are written as given: callers pass well-formed names and
// markup.
//
// Errors are XmlException; text written out before an error stays in the
// stream. Belongs to one thread at a time.
class XmlTextWriter : public TObject {
  RENOVO_CLASS(XmlTextWriter)
public:
  // Writes through W (not owned), which must outlive the writer.
  explicit XmlTextWriter(StreamWriter& W);
  ~XmlTextWriter() override;
  XmlTextWriter(const XmlTextWriter&) = delete;
  XmlTextWriter& operator=(const XmlTextWriter&) = delete;

  void WriteStartElement(StringView LocalName) { WriteStartElement({}, LocalName, {}); }
  void WriteStartElement(StringView LocalName, StringView Ns) {
    WriteStartElement({}, LocalName, Ns);
  }
  // Ns, when given, is declared on the element (xmlns:Prefix or xmlns).
  // A Prefix without Ns raises.
  void WriteStartElement(StringView Prefix, StringView LocalName, StringView Ns);
  // Ends the innermost element: a start tag that has attributes and nothing
  // else ends with " />"; otherwise as WriteFullEndElement.
  void WriteEndElement();
  // Ends the innermost element with a closing tag, on a line of its own
  // unless raw text ending in a line break precedes it. Raises when no
  // element is open.
  void WriteFullEndElement();
  // Only directly after a start tag or its attributes; attributes appear in
  // the order written. With Ns, the attribute's Prefix is declared right
  // after it; a Prefix without Ns, or Ns without Prefix, raises.
  void WriteAttributeString(StringView LocalName, StringView Value) {
    WriteAttributeString({}, LocalName, {}, Value);
  }
  void WriteAttributeString(StringView Prefix, StringView LocalName, StringView Ns,
                            StringView Value);
  // A whole element with text content, on a line of its own.
  void WriteElementString(StringView LocalName, StringView Value) {
    WriteElementString(LocalName, {}, Value);
  }
  void WriteElementString(StringView LocalName, StringView Ns, StringView Value);
  // Appends Text as it is (markup, not escaped).
  void WriteString(StringView Text);
  // Writes out the buffered text. A start tag still open is closed first
  // (">"), so no attribute can be inserted into text already written.
  void Close();

  XmlFormatting Formatting() const { return FFormatting; }
  void SetFormatting(XmlFormatting Value) { FFormatting = Value; }
  int Indentation() const { return FIndentation; }
  void SetIndentation(int Value) { FIndentation = Value; }
  Char IndentChar() const { return FIndentChar; }
  void SetIndentChar(Char Value) { FIndentChar = Value; }
  // The quote around attribute values and namespaces.
  Char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(Char Value) { FQuoteChar = Value; }
  XmlWriteState WriteState() const { return FWriteState; }

private:
  String GetIndent() const;
  void CloseStartTag();
  void FlushText();
  String QuotedValue(StringView Value) const;

  std::unique_ptr<WideStringBuilder> FText; // text not yet written out
  XmlFormatting FFormatting = fmtNone;
  int FIndentation = 2;
  Char FIndentChar = u' ';
  Char FQuoteChar = u'"';
  XmlWriteState FWriteState = wsStart;
  int FDepth = 0;                // open elements
  std::vector<int> FPosStack;    // where the open start tag takes its next attribute
  std::vector<String> FTagStack; // names of the open elements, with prefix
  StreamWriter* FWriter;         // not owned; outlives the writer (constructor)
};

// Value escaped for an attribute or element text, as described at
// XmlTextWriter.
String XmlEscape(StringView Value);

} // namespace renovo
