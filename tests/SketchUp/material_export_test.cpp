// The material map export in its preview form, and the texture-name test, without a renderer.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CorvaneRubyExporter/MaterialExport.h"
#include "CorvaneRubyExporter/MaterialRecords.h"
#include "CorvaneRubyExporter/RubyExporter.h"
#include "interface/commands/SceneStructureMessages.h"
#include "platform/Utf.h"

namespace {

using namespace Orvex;
namespace Interface = Orvex::Interface;

// Case is ignored, also next to a letter outside ASCII. One row goes beyond a plain test of the
// ending: "a.jpg.jpg" is expected to count as possibly having alpha, so a change that looks only
// at the last four characters fails here.
TEST(TextureMayHaveAlpha, OnlyANameEndingInJpgHasNone) {
  const struct {
    const wchar_t* name;
    bool alpha;
  } cases[] = {
      {L"wood.jpg", false}, {L"WOOD.JPG", false}, {L"/t/a.JpG", false}, {L".jpg", false},
      {L"wood.jpeg", true}, {L"wood.png", true},  {L"a.jpg.png", true}, {L"a.jpg.jpg", true},
      {L"wood", true},      {L"", true},          {L"\u00c9.JPG", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.alpha, TextureMayHaveAlpha(c.name)) << platform::WideToUtf8(c.name);
}

// One line per record: T(exture), N(oise), P(arent) or M(ap binding) with the fields that
// place it.
std::vector<std::string> Outline(const RecordList& list) {
  // Records are told apart by their dynamic type. One of another type becomes "?" and is not
  // dropped, so the line count still equals the record count and an unexpected message shows in
  // its place.
  std::vector<std::string> lines;
  for (const auto& record : list.Records()) {
    std::ostringstream line;
    if (const auto* t = dynamic_cast<const Interface::Maps::Texture2D*>(record.get())) {
      line << "T " << t->address << ' ' << platform::WideToUtf8(t->fileName) << " ch" << t->mapCommon.channel << " cs"
           << t->mapCommon.coordinateSource;
    } else if (const auto* n = dynamic_cast<const Interface::Maps::Noise*>(record.get())) {
      line << "N " << n->address << " ch" << n->mapCommon.channel;
    } else if (const auto* p = dynamic_cast<const Interface::SetParent*>(record.get())) {
      line << "P " << p->parent << ' ' << p->child;
    } else if (const auto* m = dynamic_cast<const Interface::SetMap*>(record.get())) {
      line << "M " << m->address << ' ' << m->slot << ' ';
      // A binding without a map clears its slot and is written as "-", as in "M 65547 22 - 0".
      if (m->map) line << *m->map; else line << '-';
      line << ' ' << m->amount;
    } else {
      line << "?";
    }
    lines.push_back(line.str());
  }
  return lines;
}

MaterialDescription Textured() {
  MaterialDescription d;
  d.itemId = 9;
  d.opacity = 0.5f;
  d.textureScale = {1, 1};
  d.diffuseFileName = L"/t/own.png";
  d.diffuseMap = L"/t/wood.png";
  d.specularColourMap = L"/t/s.png";
  d.reflectionColourMap = L"/t/r.png";
  d.filterColourMap = L"/t/f.png";
  d.bumpAmount = 0.5f;
  d.reflectiveBumpMap = L"/t/rb.png";
  d.bumpNoiseAmountScale = 100;
  d.bumpNoiseKind = 1;
  d.bumpNoiseSize = 2;
  return d;
}

// Both forms of the export are tested here. The preview form uses fixed ids and leaves the global
// id counter alone; the normal form draws its ids from that counter, so it must start from a known
// value in each test.
class PreviewExport : public testing::Test {
 protected:
  void SetUp() override { ClientItemIdCounter = 0x10000; }
};

// Each map gives three records in a fixed order: the map itself, its parent 0, and its binding to
// a slot of material 65547. The diffuse map is sent four times under four ids, for slots 0, 22, 24
// and 6.
TEST_F(PreviewExport, FixedIdsOnThePreviewMaterialReadingTheSecondUvSet) {
  const MaterialDescription d = Textured();
  const auto material = MakeKivMaterialFromParams(d);
  const RecordList list = ExportMaterialMaps(d, material, true);
  // The preview's base is the diffuse map, its maps are not projected, and no item id is used.
  const std::vector<std::string> expected = {
      "T 65531 /t/wood.png ch1 cs0", "P 0 65531", "M 65547 0 65531 1",
      "T 65532 /t/wood.png ch1 cs0", "P 0 65532", "M 65547 22 65532 1",
      "T 65533 /t/wood.png ch1 cs0", "P 0 65533", "M 65547 24 65533 1",
      "T 65535 /t/s.png ch1 cs0",    "P 0 65535", "M 65547 1 65535 1",
      "T 65530 /t/wood.png ch1 cs0", "P 0 65530", "M 65547 6 65530 1",
      "T 65529 /t/r.png ch1 cs0",    "P 0 65529", "M 65547 2 65529 1",
      "T 65526 /t/f.png ch1 cs0",    "P 0 65526", "M 65547 7 65526 1",
      "N 65527 ch1",                 "P 0 65527", "M 65547 25 65527 50",
      "T 65528 /t/rb.png ch1 cs0",   "P 0 65528", "M 65547 26 65528 1",
  };
  EXPECT_EQ(expected, Outline(list));
  // The fixed map ids run from 65526 to 65535, just below 0x10000 where the counter starts, so the
  // two ranges do not meet.
  EXPECT_EQ(0x10000u, ClientItemIdCounter);
  // The bindings name the preview material, but the material object passed in keeps the item id.
  EXPECT_EQ(9, material->address);
}

TEST_F(PreviewExport, BumpTextureIdAndNoBaseClearsInBothForms) {
  MaterialDescription d = Textured();
  d.bumpMap = L"/t/b.png";
  d.diffuseMap.clear();
  const auto material = MakeKivMaterialFromParams(d);
  // Without a base the six slots that depend on it are cleared, even those whose own map is set,
  // such as /t/s.png for slot 1. No record is sent for slot 0.
  const std::vector<std::string> clears = {"M 65547 22 - 0", "M 65547 24 - 0", "M 65547 1 - 0",
                                           "M 65547 6 - 0",  "M 65547 2 - 0",  "M 65547 7 - 0"};
  std::vector<std::string> expected = clears;
  // The preview meshes carry coordinates only in the second set: the bump maps read it also
  // when there is no base.
  for (const char* line : {"T 65534 /t/b.png ch1 cs0", "P 0 65534", "M 65547 25 65534 0.5",
                           "T 65528 /t/rb.png ch1 cs0", "P 0 65528", "M 65547 26 65528 1"})
    expected.push_back(line);
  EXPECT_EQ(expected, Outline(ExportMaterialMaps(d, material, true)));

  // The normal form's base is the instance's own texture, bound to the material's address.
  const std::vector<std::string> normal = Outline(ExportMaterialMaps(d, material, false));
  // Nine maps of three records each. Clearing the diffuse map has no effect in this form, because
  // its base is diffuseFileName.
  ASSERT_EQ(27u, normal.size());
  EXPECT_EQ("T 65536 /t/own.png ch0 cs3", normal[0]);
  EXPECT_EQ("M 9 0 65536 1", normal[2]);
  EXPECT_EQ("T 65542 /t/f.png ch0 cs3", normal[18]);
  EXPECT_EQ("M 9 26 65544 1", normal[26]);
  // One id is taken for each of the nine maps. The preview export before it took none, or the
  // numbering above would start later.
  EXPECT_EQ(0x10000u + 9, ClientItemIdCounter);
}

TEST_F(PreviewExport, ABumpNoiseWithoutABaseReadsTheSecondUvSet) {
  MaterialDescription d = Textured();
  d.diffuseMap.clear();
  d.reflectiveBumpMap.clear();
  const auto material = MakeKivMaterialFromParams(d);
  const std::vector<std::string> lines = Outline(ExportMaterialMaps(d, material, true));
  // The six clears for the missing base come first. The last four lines are the three of the noise
  // and one clear for slot 26, whose texture was emptied above.
  const std::vector<std::string> bump(lines.end() - 4, lines.end());
  EXPECT_EQ((std::vector<std::string>{"N 65527 ch1", "P 0 65527", "M 65547 25 65527 50", "M 65547 26 - 0"}), bump);
}

}  // namespace
