/*
 * Writes ImageMetadata to an XMP packet, checks the XML text, then reads the packet back into
 * metadata that may already hold entries.
 */
#include "output/MetadataPacket.h"

#include <gtest/gtest.h>

#include "platform/XmpPacket.h"

namespace {

using Orvex::ReadMetadataPacket;
using Orvex::WriteMetadataPacket;

TEST(MetadataPacket, OneValueIsASimplePropertyAndSeveralAnOrderedArray) {
  ImageMetadata metadata;
  metadata.SetInt("History", 7);
  metadata.SetFloat("Gamma", 0.4545454f);
  metadata.SetValues("Region", {1.5f, 2.5f});
  metadata.SetValues("Empty", {});
  metadata.SetString("Name", "a b");
  const std::string packet = WriteMetadataPacket(metadata);
  EXPECT_NE(packet.find("xmlns:kivoran=\"namespace/uri/kivoran\""), std::string::npos) << packet;
  // Floats are written with six significant digits, so 0.4545454 loses its last digit and the
  // value read back is the shortened text.
  EXPECT_NE(packet.find("kivoran:Gamma=\"0.454545\""), std::string::npos) << packet;
  EXPECT_NE(packet.find("<rdf:Seq>"), std::string::npos) << packet;
  EXPECT_EQ(packet.find("Empty"), std::string::npos) << packet;

  ImageMetadata back;
  // Reading merges into what is there: this entry is not in the packet and must still be present
  // afterwards.
  back.SetString("Kept", "yes");
  ReadMetadataPacket(packet, back);
  const ImageMetadata::Entries expected{{"Gamma", {std::string("0.454545")}}, {"History", {std::string("7")}},
                                        {"Kept", {std::string("yes")}},        {"Name", {std::string("a b")}},
                                        {"Region", {std::string("1.5"), std::string("2.5")}}};
  EXPECT_EQ(back.GetEntries(), expected);
}

TEST(MetadataPacket, AMalformedPacketThrowsAndMergesNothing) {
  ImageMetadata metadata;
  // The packet breaks off inside a tag. The error must surface before an entry is added.
  EXPECT_THROW(ReadMetadataPacket("<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF", metadata), platform::XmpError);
  EXPECT_TRUE(metadata.GetEntries().empty());
  // A packet written from empty metadata is still well formed and reads back as nothing.
  ReadMetadataPacket(WriteMetadataPacket({}), metadata);
  EXPECT_TRUE(metadata.GetEntries().empty());
}

}  // namespace
