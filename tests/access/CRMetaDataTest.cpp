// tests/access/CRMetaDataTest.cpp - the metadata vocabulary: the
// self-describing kinds, kind dispatch, restriction parsing.
#include "access/CRMetaData.h"

#include "core/CRDataTypes.h"

#include <gtest/gtest.h>

namespace renovo {
namespace {

// The base alone: answers the self-describing kinds and nothing else.
class TBareMetaData : public TCRMetaData {
public:
  using TCRMetaData::ParseRestrictionValues;
};

std::vector<std::vector<std::string>> Rows(TData* Data) {
  std::vector<std::vector<std::string>> Result;
  TDataHelper Helper(Data);
  Helper.AllocBuffer();
  Data->SetToBegin();
  while (Helper.NextRecord()) {
    std::vector<std::string> Row;
    for (int I = 1; I <= Data->Fields()->Count(); ++I)
      Row.push_back(StringToUtf8(Helper.GetFieldValue(I).AsString()));
    Result.push_back(Row);
  }
  return Result;
}

TEST(CRMetaDataTest, KindsListIsSortedAndAnsweredForAnEmptyKind) {
  TBareMetaData Meta;
  const std::vector<std::vector<std::string>> Expected = {
      {"Columns"},       {"ConstraintColumns"},   {"Constraints"}, {"IndexColumns"}, {"Indexes"},
      {"MetaDataKinds"}, {"ProcedureParameters"}, {"Procedures"},  {"Restrictions"}, {"Tables"}};
  for (const char16_t* Kind : {u"", u"  MetaDataKinds ", u"metadatakinds"}) {
    SCOPED_TRACE(StringToUtf8(Kind));
    TData* Data = Meta.GetMetaData(nullptr, nullptr, nullptr, Kind);
    ASSERT_EQ(Data->Fields()->Count(), 1);
    TFieldDesc* F = Data->Fields()->Items(0);
    EXPECT_EQ(F->Name(), u"METADATA_NAME");
    EXPECT_EQ(F->ActualName(), u"METADATA_NAME");
    EXPECT_EQ(F->DataType(), dtAStr);
    EXPECT_EQ(F->Length(), 50);
    EXPECT_EQ(F->Size(), 51);
    EXPECT_EQ(Rows(Data), Expected);
  }
}

TEST(CRMetaDataTest, RestrictionsAcceptTheAdvertisedNameAndTheSynonym) {
  TBareMetaData Meta;
  const std::vector<std::vector<std::string>> Columns = {{"columns", "TABLE_CATALOG"},
                                                         {"columns", "TABLE_SCHEMA"},
                                                         {"columns", "TABLE_NAME"},
                                                         {"columns", "COLUMN_NAME"}};
  for (const char16_t* Line : {u"METADATA_NAME= Columns", u"METAINFO_NAME=Columns"}) {
    SCOPED_TRACE(StringToUtf8(Line));
    TStringList R;
    R.Add(Line);
    TData* Data = Meta.GetMetaData(nullptr, nullptr, &R, u"Restrictions");
    ASSERT_EQ(Data->Fields()->Count(), 2);
    EXPECT_EQ(Data->Fields()->Items(1)->Name(), u"RESTRICTION_NAME");
    EXPECT_EQ(Rows(Data), Columns);
  }
  // Without one: every listed kind's names, the kind as listed.
  TStringList None;
  std::vector<std::vector<std::string>> All =
      Rows(Meta.GetMetaData(nullptr, nullptr, &None, u"restrictions"));
  ASSERT_EQ(All.size(), 35u); // 4 + 5 + 5 + 4 + 4 + 0 + 4 + 4 + 1 + 4
  EXPECT_EQ(All.front(), (std::vector<std::string>{"Columns", "TABLE_CATALOG"}));
  EXPECT_EQ(All.back(), (std::vector<std::string>{"Tables", "TABLE_TYPE"}));
  // IndexColumns has the restrictions of Indexes.
  TStringList Names;
  Meta.GetRestrictionsList(&Names, u" IndexColumns");
  EXPECT_EQ(Names.CommaText(), u"TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,INDEX_NAME");
  Meta.GetRestrictionsList(&Names, u"nosuch");
  EXPECT_EQ(Names.Count(), 0);
}

TEST(CRMetaDataTest, UnknownAndUnansweredKindsRaise) {
  TBareMetaData Meta;
  for (const char16_t* Kind : {u"nosuch", u"Databases", u"users", u"packages"}) {
    SCOPED_TRACE(StringToUtf8(Kind));
    try {
      Meta.GetMetaData(nullptr, nullptr, nullptr, Kind);
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), u"Unsupported metadata kind");
    }
  }
}

TEST(CRMetaDataTest, ParseRestrictionValues) {
  const std::vector<String> Names = {u"TABLE", u"VIEW", u"SYSTEM TABLE"};
  struct Case {
    const char16_t* Text;
    std::vector<bool> Flags;
  };
  const Case Cases[] = {
      {u"", {true, true, true}},
      {u"table", {true, false, false}},
      {u" view , System Table", {false, true, true}},
      {u"synonym,", {false, false, false}},
      {u"TABLE,TABLE", {true, false, false}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(StringToUtf8(C.Text));
    std::vector<bool> Flags;
    TBareMetaData::ParseRestrictionValues(C.Text, Names, Flags);
    EXPECT_EQ(Flags, C.Flags);
  }
}

} // namespace
} // namespace renovo
