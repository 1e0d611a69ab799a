// Property lists: what Xcode writes reads back as the same values, a copy written again reads the
// same, a binary file reads as its XML twin, and anything that is not a property list (or a
// damaged binary one) is refused with a reason.

#include "providers/simulator/PropertyList.h"
#include "tests/simulator/SimulatorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using lumora::PropertyList;

namespace {

// This is the declaration and doctype that xml() writes before <plist>. The copy test checks that
// written output starts with it.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";

// A test-run file in the shape Xcode writes, with every kind of value.
const std::string kTestRun = kHeader + R"(<plist version="1.0">
<dict>
	<key>__xctestrun_metadata__</key>
	<dict>
		<key>FormatVersion</key>
		<integer>1</integer>
	</dict>
	<key>SafariPreparation</key>
	<dict>
		<key>EnvironmentVariables</key>
		<dict>
			<key>LUMORA_SAFARI_ORIENTATION</key>
			<string>landscape &amp; &lt;left&gt;</string>
		</dict>
		<key>IsUITestBundle</key>
		<true/>
		<key>IsAppHostedTestBundle</key>
		<false/>
		<key>TestTimeout</key>
		<real>12.5</real>
		<key>Offset</key>
		<integer>-42</integer>
		<key>Built</key>
		<date>2026-03-01T08:15:30Z</date>
		<key>Signature</key>
		<data>
		AAECAwQ=
		</data>
		<key>Arguments</key>
		<array>
			<string>-ApplePersistenceIgnoreState</string>
			<string><![CDATA[YES <raw>]]></string>
		</array>
		<key>Empty</key>
		<array/>
		<key>None</key>
		<dict/>
		<key>Blank</key>
		<string/>
	</dict>
</dict>
</plist>
)";

}

// Keys keep their file order, not sorted order. Entities and CDATA are unescaped, and dates and
// data stay as their raw text. find() answers nullptr both for an absent key and when called on a
// value that is not a dictionary.
TEST(PropertyList, ReadsEveryKindInKeyOrder)
{
    auto read = PropertyList::parse(kTestRun);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_TRUE(read->isDictionary());
    EXPECT_EQ(read->members().front().first, "__xctestrun_metadata__");
    const PropertyList& run = *read->find("SafariPreparation");
    std::vector<std::string> keys;
    for (const auto& [key, value] : run.members())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> { "EnvironmentVariables", "IsUITestBundle", "IsAppHostedTestBundle", "TestTimeout", "Offset",
                        "Built", "Signature", "Arguments", "Empty", "None", "Blank" }));
    // The entities &amp;, &lt; and &gt; in string text come back as the plain characters.
    EXPECT_EQ(run.find("EnvironmentVariables")->find("LUMORA_SAFARI_ORIENTATION")->text(), "landscape & <left>");
    EXPECT_TRUE(run.find("IsUITestBundle")->booleanValue());
    EXPECT_EQ(run.find("IsAppHostedTestBundle")->kind(), PropertyList::Kind::Boolean);
    EXPECT_FALSE(run.find("IsAppHostedTestBundle")->booleanValue());
    EXPECT_EQ(run.find("TestTimeout")->number(), 12.5);
    EXPECT_EQ(run.find("Offset")->integerValue(), -42);
    // An integer also answers number(), so a caller that only needs a magnitude need not check the
    // kind first.
    EXPECT_EQ(run.find("Offset")->number(), -42);
    EXPECT_EQ(run.find("Built")->kind(), PropertyList::Kind::Date);
    EXPECT_EQ(run.find("Built")->text(), "2026-03-01T08:15:30Z");
    EXPECT_EQ(run.find("Signature")->kind(), PropertyList::Kind::Data);
    // Data keeps its element text verbatim, newlines and tabs included, rather than the decoded
    // bytes.
    EXPECT_EQ(run.find("Signature")->text(), "\n\t\tAAECAwQ=\n\t\t");
    // CDATA content is taken literally, its angle brackets included.
    EXPECT_EQ(run.find("Arguments")->elements().at(1).text(), "YES <raw>");
    EXPECT_TRUE(run.find("Empty")->elements().empty());
    EXPECT_TRUE(run.find("None")->isDictionary());
    EXPECT_EQ(run.find("Blank")->text(), "");
    EXPECT_EQ(run.find("Missing"), nullptr);
    // find() on an integer is not an error; it simply finds nothing.
    EXPECT_EQ(run.find("Offset")->find("x"), nullptr);
}

// with() returns a changed copy and leaves the receiver as it was. So a nested change is rebuilt
// from the inside out, and the first parse still compares unequal to the copy.
TEST(PropertyList, ACopyWrittenAgainReadsTheSame)
{
    auto read = PropertyList::parse(kTestRun);
    ASSERT_TRUE(read);
    // A per-run copy with one variable changed keeps everything else, dates and data included.
    const PropertyList& run = *read->find("SafariPreparation");
    PropertyList environment = run.find("EnvironmentVariables")->with("LUMORA_SAFARI_ORIENTATION", PropertyList::string("portrait"));
    PropertyList copy = read->with("SafariPreparation", run.with("EnvironmentVariables", environment));
    std::string written = copy.xml();
    // The output must start with the header, then <plist version="1.0">, then tab-indented keys in
    // their original order.
    EXPECT_TRUE(written.starts_with(kHeader + "<plist version=\"1.0\">\n<dict>\n\t<key>__xctestrun_metadata__</key>\n")) << written;

    auto again = PropertyList::parse(written);
    ASSERT_TRUE(again) << again.error().message << "\n" << written;
    EXPECT_EQ(*again, copy);
    EXPECT_NE(*again, *read);
    EXPECT_EQ(again->find("SafariPreparation")->find("EnvironmentVariables")->find("LUMORA_SAFARI_ORIENTATION")->text(), "portrait");
    // Writing the reparsed value gives the same text again, so the XML form stays fixed over
    // repeated round trips.
    EXPECT_EQ(again->xml(), written);

    // Reals that need care: shortest form, and the special values.
    for (double value : { 0.1, -2.0, 1e300, HUGE_VAL, -HUGE_VAL }) {
        // Each real must read back exactly. That includes 0.1, whose text must be precise enough
        // to return the same double, and both infinities.
        auto real = PropertyList::parse(PropertyList::real(value).xml());
        ASSERT_TRUE(real) << value;
        EXPECT_EQ(real->number(), value);
    }
    // NaN never compares equal to itself, so it is checked with isnan instead.
    EXPECT_TRUE(std::isnan(PropertyList::parse(PropertyList::real(NAN).xml())->number()));
    // Integers may be written in hex, with 0x1F reading as 31. The most negative 64-bit value is
    // accepted even though its magnitude has no positive counterpart.
    EXPECT_EQ(PropertyList::parse(kHeader + "<plist><integer>0x1F</integer></plist>")->integerValue(), 31);
    EXPECT_EQ(PropertyList::parse(kHeader + "<plist><integer>-9223372036854775808</integer></plist>")->integerValue(), INT64_MIN);
}

// Messages are matched by prefix because some reasons go on to add detail. An 11-byte input
// starting with bplist00 is taken as binary and refused for its length. Empty text and a run of
// 300 '<' get only the general refusal. An unknown element such as <set/> counts as no value.
TEST(PropertyList, RefusesWhatIsNotAnXMLPropertyList)
{
    const std::pair<std::string, std::string> cases[] = {
        { std::string("bplist00\xd1\x01\x02", 11), "Not a property list: the file is too short" },
        { "", "Not a property list" },
        { "<dict/>", "Not a property list: the root element is <dict>, not <plist>" },
        { "<plist></plist>", "Not a property list: <plist> holds no value" },
        { "<plist><true/><false/></plist>", "Not a property list: <plist> must hold exactly one value" },
        { "<plist><dict><key>a</key></dict></plist>", "Not a property list: a <key> in a <dict> has no value" },
        { "<plist><dict><key>a</key><key>b</key><true/></dict></plist>", "Not a property list: a <key> in a <dict> has no value" },
        { "<plist><dict><string>v</string></dict></plist>", "Not a property list: a value in a <dict> has no <key>" },
        { "<plist><dict>loose<key>a</key><true/></dict></plist>", "Not a property list: text inside <dict>" },
        { "<plist><array><key>a</key></array></plist>", "Not a property list: <key> is not a value" },
        { "<plist><string><true/></string></plist>", "Not a property list: <true> inside <string>" },
        { "<plist><integer>1.5</integer></plist>", "Not a property list: <integer> holds \"1.5\"" },
        { "<plist><integer>9223372036854775808</integer></plist>", "Not a property list: <integer> holds \"9223372036854775808\"" },
        { "<plist><real>fast</real></plist>", "Not a property list: <real> holds \"fast\"" },
        { "<plist><dict><key>a</key><true/>", "Not a property list" },
        { "<plist><set/></plist>", "Not a property list: <plist> must hold exactly one value" },
        { std::string(300, '<') , "Not a property list" },
    };
    for (const auto& [text, message] : cases) {
        auto read = PropertyList::parse(text);
        ASSERT_FALSE(read) << text;
        EXPECT_TRUE(read.error().message.starts_with(message)) << text << "\n" << read.error().message;
    }

    // Deep nesting is refused before it can exhaust the stack.
    std::string deep = "<plist>";
    // Builds 100000 open arrays with no closing tags. The depth limit must stop the reader before
    // the missing ends are ever reached.
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    EXPECT_EQ(PropertyList::parse(deep).error().message, "Not a property list: the property list is nested too deeply");

    // A repeated key keeps its place and takes the later value.
    auto repeated = PropertyList::parse("<plist><dict><key>a</key><integer>1</integer><key>b</key><true/><key>a</key><integer>2</integer></dict></plist>");
    ASSERT_TRUE(repeated);
    // There are two members, not three: the second "a" replaced 1 with 2 in the first slot, which
    // stays ahead of "b".
    ASSERT_EQ(repeated->members().size(), 2u);
    EXPECT_EQ(repeated->members().front().first, "a");
    EXPECT_EQ(repeated->members().front().second.integerValue(), 2);
}

namespace {

// The folder of binary property lists and their XML counterparts.
const std::string kFixtures = std::string(LUMORA_SOURCE_DIR) + "/tests/fixtures/plist/";

// `value` as `size` big-endian bytes.
std::string bigEndian(std::size_t value, std::size_t size)
{
    // Fills from the last byte backward with the lowest byte of value, so bigEndian(258, 2) gives
    // 0x01 0x02. Bits beyond size bytes are dropped.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[size - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A binary property list with the given objects (each as its bytes, references of `size` bytes),
// offsets of `size` bytes and the first object at the top.
std::string binary(const std::vector<std::string>& objects, std::size_t size = 1)
{
    // Each offset is taken before its object is appended, so object 0 always starts at 8, right
    // after the magic. With size 1, an offset past 255 would wrap, which is why larger files pass
    // size 2.
    std::string file = "bplist00";
    std::string table;
    for (const auto& object : objects) {
        table += bigEndian(file.size(), size);
        file += object;
    }
    std::size_t tableStart = file.size();
    file += table;
    // Builds the 32-byte trailer: six unused bytes, the offset size, the reference size, then the
    // object count, the top object (always 0 here) and the table's start, eight bytes each.
    std::string trailer(6, '\0');
    trailer += static_cast<char>(size);
    trailer += static_cast<char>(size);
    trailer += bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(tableStart, 8);
    return file + trailer;
}

}

// Each binary file must parse equal to the XML file holding the same values. One pair is the
// capabilities file inside the fake iPhone 15 device type bundle.
TEST(BinaryPropertyList, ReadsAsItsXMLTwin)
{
    const std::pair<std::string, std::string> twins[] = {
        { kFixtures + "every-kind.bplist", kFixtures + "every-kind.plist" },
        { std::string(LUMORA_SOURCE_DIR) + "/tests/fakes/simulators/iPhone 15.simdevicetype/Contents/Resources/capabilities.plist",
            kFixtures + "iphone-15-capabilities.plist" },
    };
    for (const auto& [binaryFile, xmlFile] : twins) {
        std::string bytes = lumora::test::readText(binaryFile);
        ASSERT_TRUE(bytes.starts_with("bplist00")) << binaryFile;
        auto fromBinary = PropertyList::parse(bytes);
        auto fromXML = PropertyList::parse(lumora::test::readText(xmlFile));
        ASSERT_TRUE(fromBinary) << binaryFile << ": " << fromBinary.error().message;
        ASSERT_TRUE(fromXML) << xmlFile;
        EXPECT_EQ(*fromBinary, *fromXML) << binaryFile << "\n" << fromBinary->xml();
    }

    // A keyed archiver's UID reads as XML writes it.
    auto archived = PropertyList::parse(lumora::test::readText(kFixtures + "uid.bplist"));
    ASSERT_TRUE(archived) << archived.error().message;
    // The UID under $top/root comes back as a dictionary holding CF$UID, the form it takes in XML.
    const PropertyList* uid = archived->find("$top")->find("root");
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(*uid, PropertyList::dictionary({ { "CF$UID", PropertyList::integer(7) } }));

    // Objects shared by many references are read once: a file of 40 arrays, each holding the next
    // twice, would otherwise expand to 2^40 values.
    std::vector<std::string> chain;
    // Object i is a two-element array whose both references name object i+1. The 41st object is a
    // one-byte leaf.
    for (int i = 0; i < 40; ++i)
        chain.push_back(std::string("\xA2") + static_cast<char>(i + 1) + static_cast<char>(i + 1));
    chain.push_back("\x09");
    auto shared = PropertyList::parse(binary(chain));
    ASSERT_TRUE(shared) << shared.error().message;
    // The top holds just two elements, and the parse has to finish for this check to run at all.
    EXPECT_EQ(shared->elements().size(), 2u);
}

TEST(BinaryPropertyList, DamagedFilesAreRefusedWithoutReadingPastTheirEnd)
{
    // This file has three objects: a one-pair dictionary from object 1 to object 2, the
    // one-character string "k", and a one-byte leaf. The damaged cases either patch this file or
    // build their own.
    const std::string ok = binary({ std::string("\xD1\x01\x02", 3), "\x51k", "\x09" });
    ASSERT_TRUE(PropertyList::parse(ok)) << PropertyList::parse(ok).error().message;
    // Overwrites byte `at` of the trailer, following binary()'s layout. Bytes 6 and 7 are the
    // offset and reference sizes, while bytes 15, 23 and 31 are the lowest bytes of the object
    // count, the top object and the table start.
    auto withTrailer = [&](std::size_t at, char value) {
        std::string damaged = ok;
        damaged[damaged.size() - 32 + at] = value;
        return damaged;
    };
    // Traced on ok: an offset size of 0 and a reference size of 9 are refused outright. An object
    // count of 0 or 60, a top object 3 when only objects 0 to 2 exist, and a table start of 100 in
    // a shorter file all fail to fit. The single-object cases each make one object point at
    // itself, point past the objects, or claim more bytes than the file has left.
    const std::pair<std::string, std::string> cases[] = {
        { ok.substr(0, ok.size() - 1), "a" },                                        // any reason: cut short
        { withTrailer(6, 0), "Not a property list: the trailer's sizes are wrong" },
        { withTrailer(7, 9), "Not a property list: the trailer's sizes are wrong" },
        { withTrailer(15, 0), "Not a property list: the trailer does not fit the file" },
        { withTrailer(23, 3), "Not a property list: the trailer does not fit the file" },
        { withTrailer(31, 100), "Not a property list: the trailer does not fit the file" },
        { withTrailer(15, 60), "Not a property list: the trailer does not fit the file" },
        { binary({ std::string("\xA1\x00", 2) }), "Not a property list: an object contains itself" },
        { binary({ std::string("\xA1\x05", 2) }), "Not a property list: a reference points past the objects" },
        { binary({ "\x55" "abc" }), "Not a property list: a string does not fit the file" },
        { binary({ std::string("\x6F\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10) }), "Not a property list: a count does not fit the file" },
        { binary({ std::string("\x4F\x09", 2) }), "Not a property list: a count is not an integer" },
        { binary({ std::string("\x13\x01", 2) }), "Not a property list: an integer does not fit the file" },
        { binary({ std::string("\x14", 1) + std::string(8, '\xFF') + std::string(8, '\0') }), "Not a property list: an integer is too large" },
        { binary({ std::string("\xD1\x01\x01", 3), "\x09" }), "Not a property list: a dictionary's key is not a string" },
        { binary({ std::string("\x00", 1) }), "Not a property list: an object of a kind XML cannot hold" },
        { binary({ std::string("\xC1\x00", 2) }), "Not a property list: an object of a kind XML cannot hold" },
        { binary({ "\x24" }), "Not a property list: a real has an odd size" },
    };
    // The cut-short case may fail for any reason, so its "a" stands for the general prefix alone.
    for (const auto& [bytes, message] : cases) {
        auto read = PropertyList::parse(bytes);
        ASSERT_FALSE(read) << message;
        EXPECT_TRUE(read.error().message.starts_with(message == "a" ? "Not a property list" : message)) << read.error().message;
    }

    // Nesting deeper than an XML file may have is refused too.
    std::vector<std::string> deep;
    // Builds maxDepth+1 nested arrays, each holding the next, then a leaf. Two-byte references and
    // offsets leave room for more than 255 objects.
    for (std::size_t i = 0; i < PropertyList::maxDepth + 1; ++i)
        deep.push_back("\xA1" + bigEndian(i + 1, 2));
    deep.push_back("\x09");
    EXPECT_EQ(PropertyList::parse(binary(deep, 2)).error().message, "Not a property list: the property list is nested too deeply");
    // Dropping the first two arrays makes the chain two levels shallower. Each remaining array
    // still names the object two places beyond its new index, so it is renumbered to i+1.
    deep.erase(deep.begin(), deep.begin() + 2);
    for (std::size_t i = 0; i + 1 < deep.size(); ++i)
        deep[i] = "\xA1" + bigEndian(i + 1, 2);
    // The same chain just under the limit must parse, which pins the boundary between accepted and
    // refused depth.
    EXPECT_TRUE(PropertyList::parse(binary(deep, 2)));
}
