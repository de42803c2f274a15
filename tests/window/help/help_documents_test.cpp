/*
 * Checks the help documents that installHelpDocuments puts into a work root. A small zip reader
 * and an XML text extractor take the installed files apart, so the tests can compare the package
 * layout and the wording with what is expected. Further tests cover files that exist beforehand,
 * which must survive, and a project folder that cannot be created. Each test works in its own
 * temporary root, so none depends on what another installed.
 */
#include "window/help/help_documents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <cstring>
#include <functional>
#include <map>

#include "fs/kemdra_error.h"
#include "test_support.h"

namespace {

// The entries of a zip archive in the order they are stored, read from the local
// headers. The help documents are built with every entry stored uncompressed.
struct ZipEntry {
    std::string name;
    // Starts at a value no zip header can yield, since the field read there is an unsigned 16-bit
    // number.
    int method = -1;
    std::string data;
};

// Reads a little-endian number by going from the last byte to the first, shifting by eight bits
// each time: 50 4B 03 04 becomes 0x04034b50. The cast keeps bytes above 0x7F from being
// sign-extended. The caller makes sure that at + bytes lies within the string.
std::uint32_t le(const std::string& b, size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + size_t(i)]);
    return v;
}

// Walks from one local header to the next and stops at the first signature that differs, normally
// the central directory behind the last entry. A truncated archive yields the entries read up to
// that point, and a file that is no zip yields an empty list.
std::vector<ZipEntry> zipEntries(const std::string& zip) {
    std::vector<ZipEntry> out;
    size_t at = 0;
    // A local header has 30 fixed bytes, followed by the name, the extra field and the data. The
    // length test comes first so that the reads below stay inside the string.
    while (at + 30 <= zip.size() && le(zip, at, 4) == 0x04034b50) {
        ZipEntry e;
        const std::uint32_t flags = le(zip, at + 6, 2);
        e.method = int(le(zip, at + 8, 2));
        // This is the compressed size, which equals the length of the data only because the
        // entries are stored uncompressed.
        const size_t size = le(zip, at + 18, 4);
        const size_t nameLength = le(zip, at + 26, 2), extraLength = le(zip, at + 28, 2);
        // Flag bit 3 means the sizes follow the data instead of standing in the header, so the
        // next header could not be found from here.
        if ((flags & 0x8) || at + 30 + nameLength + extraLength + size > zip.size())
            break;  // sizes unknown
        e.name = zip.substr(at + 30, nameLength);
        e.data = zip.substr(at + 30 + nameLength + extraLength, size);
        // For a "mimetype" entry with 8 name bytes, no extra field and 39 data bytes, the next
        // header starts 77 bytes further on.
        at += 30 + nameLength + extraLength + size;
        out.push_back(std::move(e));
    }
    return out;
}

// The text of an XML document, or why it is not well formed.
bool xmlText(const std::string& xml, std::string& text, std::string& error) {
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    QString all;
    // The reader also reports its end after an error, so malformed input ends the loop and text
    // holds what came before the error.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isCharacters()) all += reader.text();
        // A line break after each closed element keeps neighbouring paragraphs from running
        // together: two paragraphs "a" and "b" give "a\nb\n".
        if (reader.isEndElement()) all += QLatin1Char('\n');
    }
    text = all.toStdString();
    error = reader.errorString().toStdString();
    return !reader.hasError();
}

struct DocumentCase {
    const char* name;
    // A function rather than a fixed path, because the work root is created inside each test,
    // after the cases have been set up.
    std::function<QString(const WorkPaths&)> path;
    std::vector<const char*> mentions;  // texts the document has to hold
};

void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << c.name;
}

class HelpDocument : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(HelpDocument, IsAnOpenDocumentTextWithItsContent) {
    const DocumentCase& c = GetParam();
    support::WorkRoot root;
    // The project folder must be absent here, so that the test also shows that the installation
    // creates it.
    ASSERT_FALSE(QDir(root.paths().project()).exists());
    installHelpDocuments(root.paths());

    const std::string bytes = support::readBytes(c.path(root.paths()));
    const auto entries = zipEntries(bytes);
    ASSERT_FALSE(entries.empty()) << c.name << " is no zip archive";
    // The first entry names the kind of document, stored as it is.
    EXPECT_EQ(entries[0].name, "mimetype");
    // Method 0 means stored. OpenDocument wants this entry first and uncompressed, so that a
    // program can recognise the file type from its leading bytes.
    EXPECT_EQ(entries[0].method, 0);
    EXPECT_EQ(entries[0].data, "application/vnd.oasis.opendocument.text");

    std::map<std::string, std::string> xml;
    for (const ZipEntry& e : entries) {
        EXPECT_EQ(e.method, 0) << e.name;
        if (e.name != "mimetype") xml[e.name] = e.data;
    }
    for (const char* part : {"content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml"}) {
        // Presence is asserted before the lookup by key, because operator[] would quietly insert
        // an empty part.
        ASSERT_EQ(xml.count(part), 1u) << c.name << " lacks " << part;
        std::string text, error;
        EXPECT_TRUE(xmlText(xml[part], text, error)) << c.name << ", " << part << ": " << error;
    }
    std::string content, error;
    EXPECT_NE(xml["META-INF/manifest.xml"].find("manifest:full-path=\"content.xml\""),
              std::string::npos);
    xmlText(xml["content.xml"], content, error);
    for (const char* mention : c.mentions)
        EXPECT_NE(content.find(mention), std::string::npos)
            << c.name << " does not mention " << mention;
}

// The quotation marks belong to the expected texts: "Edit" counts only where the document puts it
// in quotes, and a short title such as "X" is not matched by a stray letter.
INSTANTIATE_TEST_SUITE_P(
    Documents, HelpDocument,
    ::testing::Values(DocumentCase{"Description",
                                   [](const WorkPaths& p) { return p.description(); },
                                   {"In/{p}/{n}.txt",
                                    "Project/!Cntr",
                                    "Out/{p}/",
                                    "\"Profile\"",
                                    "Double-click",
                                    "\"View input file\"",
                                    "\"Generate apart\"",
                                    "\"Generate all in one\"",
                                    "\"Without first duration\"",
                                    "\"Edit\"",
                                    "Tick",
                                    "\"Merge\"",
                                    "F10",
                                    "\"Move to archive\"",
                                    "\"Delete selected\"",
                                    "\"Exit\"",
                                    "\"V, m/s\"",
                                    "\"Step, cm\"",
                                    "\"Poz\"",
                                    "\"NoPoz\"",
                                    "\"X\"",
                                    "\"Y\"",
                                    "\"Y0\"",
                                    "\"Y*\"",
                                    "\"Scale Track\"",
                                    "\"Save1\"",
                                    "\"Load1\"",
                                    "\"Save2\"",
                                    "\"Load2\""}},
                      DocumentCase{"About",
                                   [](const WorkPaths& p) { return p.about(); },
                                   {"Kemdra", "Version 1.0.0", "MIT licence",
                                    "Copyright © The Kemdra developers"}}));

// The licence file beside the sources says what "About the program" says: each
// of its paragraphs stands in the document word for word.
TEST(AboutDocument, HoldsEveryParagraphOfTheLicenceFile) {
    support::WorkRoot root;
    installHelpDocuments(root.paths());
    // If the document had no content.xml, content would stay empty and the text checks below would
    // fail.
    std::string content, error;
    for (const ZipEntry& e : zipEntries(support::readBytes(root.paths().about()))) {
        if (e.name == "content.xml") {
            ASSERT_TRUE(xmlText(e.data, content, error)) << error;
        }
    }
    // Both sides are simplified, which turns each run of white space into one space, so line wraps
    // in the licence file and breaks between elements do not count as differences.
    const QString about = QString::fromStdString(content).simplified();

    const QString licence = QString::fromStdString(support::readBytes(KEMDRA_LICENSE));
    const QStringList paragraphs = licence.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    // With at least two paragraphs, first() is valid and the loop below compares something.
    ASSERT_GE(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs.first().trimmed(), "MIT License");
    EXPECT_TRUE(about.contains("MIT licence"));
    // Starts at 1 because the title is checked separately: the file spells it "MIT License", the
    // document "MIT licence".
    for (qsizetype i = 1; i < paragraphs.size(); ++i)
        EXPECT_TRUE(about.contains(paragraphs[i].simplified()))
            << "About lacks: " << paragraphs[i].simplified().toStdString();
}

// Which of the two documents the operator already has.
struct ExistingCase {
    const char* description;
    bool description_exists;
    bool about_exists;
};

void PrintTo(const ExistingCase& c, std::ostream* os) {
    *os << c.description;
}

class HelpInstall : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(HelpInstall, WritesOnlyWhatIsMissing) {
    const ExistingCase& c = GetParam();
    support::WorkRoot root;
    const WorkPaths paths = root.paths();
    // The prepared contents are plain text, not a zip, so an overwritten file would show at once
    // in the comparisons below.
    if (c.description_exists) root.writeFile("Project/Description.odt", "my own notes");
    if (c.about_exists) root.writeFile("Project/About.odt", "my own about");

    installHelpDocuments(paths);
    installHelpDocuments(paths);  // a second start changes nothing either

    // A file that was missing must now begin with the zip local header signature, the same four
    // bytes zipEntries looks for; an empty file fails this too.
    const std::string description = support::readBytes(paths.description());
    const std::string about = support::readBytes(paths.about());
    if (c.description_exists)
        EXPECT_EQ(description, "my own notes");
    else
        EXPECT_EQ(description.substr(0, 4), "PK\x03\x04");
    if (c.about_exists)
        EXPECT_EQ(about, "my own about");
    else
        EXPECT_EQ(about.substr(0, 4), "PK\x03\x04");
    // The operator may edit the installed documents: they are not read-only like the
    // program's built-in copies.
    for (const QString& doc : {paths.description(), paths.about()})
        EXPECT_TRUE(QFileInfo(doc).permission(QFile::WriteOwner | QFile::ReadOther))
            << doc.toStdString();
    // Nothing is left behind in the folder besides the two documents.
    EXPECT_EQ(QDir(paths.project()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"About.odt", "Description.odt"}));
}

// The four cases are every combination of the two files being present or absent.
INSTANTIATE_TEST_SUITE_P(Cases, HelpInstall,
                         ::testing::Values(ExistingCase{"neither", false, false},
                                           ExistingCase{"description only", true, false},
                                           ExistingCase{"about only", false, true},
                                           ExistingCase{"both", true, true}));

// A plain file already holds the name "Project", so no folder of that name can be created,
// whatever rights the user running the test has.
TEST(HelpInstallFailure, NamesTheProjectFolderWhenItCannotBeMade) {
    support::WorkRoot root;
    root.writeFile("Project", "a file where the folder belongs");
    try {
        installHelpDocuments(root.paths());
        // Reached only when nothing was thrown; an exception of a type other than KemdraError is
        // not caught here and fails the test as well.
        FAIL() << "no failure reported";
    } catch (const KemdraError& e) {
        EXPECT_NE(std::string(e.what()).find("Project"), std::string::npos) << e.what();
    }
}

}  // namespace
