// testing/PeFixture.cpp - the PE image generator. Layout of the image:
//   0x000 DOS header ("MZ", PE header offset 0x80 at 0x3C)
//   0x080 "PE\0\0", COFF header, optional header (16 data directories, the
//         resource directory pointing at the one section), section header
//   0x200 the ".rsrc" section at RVA 0x1000: the three directory levels
//         (type 16, name 1, language 0x409), the data entry, and at 0x258
//         the version data
#include "testing/PeFixture.h"

#include "testing/TestUtils.h"

namespace renovo {

static constexpr uint32_t SectionRva = 0x1000;
static constexpr uint32_t SectionOffset = 0x200;
static constexpr uint32_t FileAlign = 0x200;

static void Put16(TBytes& B, size_t At, uint32_t V) {
  B[At] = static_cast<uint8_t>(V);
  B[At + 1] = static_cast<uint8_t>(V >> 8);
}

static void Put32(TBytes& B, size_t At, uint32_t V) {
  Put16(B, At, V & 0xFFFF);
  Put16(B, At + 2, V >> 16);
}

static void Append16(TBytes& B, uint32_t V) {
  B.resize(B.size() + 2);
  Put16(B, B.size() - 2, V);
}

static void Append32(TBytes& B, uint32_t V) {
  B.resize(B.size() + 4);
  Put32(B, B.size() - 4, V);
}

static void Pad4(TBytes& B) {
  while (B.size() % 4)
    B.push_back(0);
}

// One block of version data: length, value length, type, key, value, children.
static void AppendBlock(TBytes& B, StringView Key, uint16_t Type, const TBytes& Value,
                        uint16_t ValueLength,
                        const std::function<void(TBytes&)>& Children = nullptr) {
  const size_t Start = B.size();
  Append16(B, 0);
  Append16(B, ValueLength);
  Append16(B, Type);
  for (Char C : Key)
    Append16(B, C);
  Append16(B, 0);
  Pad4(B);
  B.insert(B.end(), Value.begin(), Value.end());
  if (Children) {
    Pad4(B);
    Children(B);
  }
  Put16(B, Start, static_cast<uint32_t>(B.size() - Start));
}

static TBytes VersionData(const TPeImageSpec& Spec) {
  TBytes Fixed;
  if (Spec.WithFixed) {
    const TFileVersion& F = Spec.FileVersion;
    const TFileVersion& P = Spec.ProductVersion;
    for (uint32_t V : {0xFEEF04BDu, 0x00010000u, uint32_t(F.Major) << 16 | F.Minor,
                       uint32_t(F.Release) << 16 | F.Build, uint32_t(P.Major) << 16 | P.Minor,
                       uint32_t(P.Release) << 16 | P.Build, 0x3Fu, 0u, 0x40004u, 1u, 0u, 0u, 0u})
      Append32(Fixed, V);
  }
  TBytes Data;
  AppendBlock(Data, u"VS_VERSION_INFO", 0, Fixed, static_cast<uint16_t>(Fixed.size()),
              [&](TBytes& B) {
                AppendBlock(B, u"StringFileInfo", 1, {}, 0, [&](TBytes& B) {
                  AppendBlock(B, Spec.Table, 1, {}, 0, [&](TBytes& B) {
                    for (const auto& [Name, Text] : Spec.Strings) {
                      Pad4(B);
                      TBytes Value;
                      for (Char C : Text)
                        Append16(Value, C);
                      Append16(Value, 0);
                      AppendBlock(B, Name, 1, Value, static_cast<uint16_t>(Text.size() + 1));
                    }
                  });
                });
                Pad4(B);
                AppendBlock(B, u"VarFileInfo", 1, {}, 0, [&](TBytes& B) {
                  TBytes Value;
                  for (uint32_t T : Spec.Translations)
                    Append32(Value, T);
                  AppendBlock(B, u"Translation", 0, Value, static_cast<uint16_t>(Value.size()));
                });
              });
  return Data;
}

// The resource section: directories for type 16, name 1, language 0x409.
static TBytes ResourceSection(const TPeImageSpec& Spec) {
  TBytes R(PeVersionDataOffset - SectionOffset, 0);
  const uint32_t Levels[3][2] = {{16, 0x80000018}, {1, 0x80000030}, {0x409, 0x48}};
  for (int L = 0; L < 3; ++L) {
    const size_t Dir = 0x18u * L;
    Put16(R, Dir + 14, 1); // one id entry
    Put32(R, Dir + 16, Levels[L][0]);
    Put32(R, Dir + 20, Levels[L][1]);
  }
  const TBytes Data = Spec.WithVersion ? VersionData(Spec) : TBytes();
  if (!Spec.WithVersion)
    Put32(R, 16, 3); // the one type is icons, not versions
  Put32(R, 0x48, SectionRva + static_cast<uint32_t>(PeVersionDataOffset - SectionOffset));
  Put32(R, 0x4C, static_cast<uint32_t>(Data.size()));
  R.insert(R.end(), Data.begin(), Data.end());
  return R;
}

TBytes BuildPeImage(const TPeImageSpec& Spec) {
  const TBytes Section = ResourceSection(Spec);
  const uint32_t RawSize =
      (static_cast<uint32_t>(Section.size()) + FileAlign - 1) / FileAlign * FileAlign;
  TBytes B(SectionOffset + RawSize, 0);
  B[0] = 'M';
  B[1] = 'Z';
  Put32(B, 0x3C, 0x80);
  B[0x80] = 'P';
  B[0x81] = 'E';
  const size_t Coff = 0x84;
  const uint16_t OptionalSize = Spec.Pe64 ? 240 : 224;
  Put16(B, Coff, Spec.Machine ? Spec.Machine : (Spec.Pe64 ? peMachineAmd64 : peMachineI386));
  Put16(B, Coff + 2, 1);
  Put16(B, Coff + 16, OptionalSize);
  Put16(B, Coff + 18, Spec.Pe64 ? 0x0022 : 0x0102);
  const size_t Opt = Coff + 20;
  Put16(B, Opt, Spec.Pe64 ? 0x20B : 0x10B);
  Put32(B, Opt + 32, 0x1000); // section alignment
  Put32(B, Opt + 36, FileAlign);
  Put32(B, Opt + 56, SectionRva + 0x1000); // size of image
  Put32(B, Opt + 60, SectionOffset);       // size of headers
  Put16(B, Opt + 68, 3);                   // console subsystem
  const size_t Dirs = Opt + (Spec.Pe64 ? 112 : 96);
  Put32(B, Dirs - 4, 16);
  Put32(B, Dirs + 16, SectionRva);
  Put32(B, Dirs + 20, static_cast<uint32_t>(Section.size()));
  const size_t Header = Opt + OptionalSize;
  std::copy_n(".rsrc", 5, B.begin() + static_cast<std::ptrdiff_t>(Header));
  Put32(B, Header + 8, static_cast<uint32_t>(Section.size()));
  Put32(B, Header + 12, SectionRva);
  Put32(B, Header + 16, RawSize);
  Put32(B, Header + 20, SectionOffset);
  Put32(B, Header + 36, 0x40000040); // initialised data, readable
  std::copy(Section.begin(), Section.end(), B.begin() + SectionOffset);
  return B;
}

void WritePeImage(const String& Path, const TPeImageSpec& Spec) {
  const TBytes Image = BuildPeImage(Spec);
  WriteFileBytes(Path, std::string_view(reinterpret_cast<const char*>(Image.data()), Image.size()));
}

} // namespace renovo
