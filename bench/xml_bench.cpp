// XML read throughput of the engine's pull reader against libxml2's text
// reader and pugixml's buffer parser, on a generated scene-like document of
// about 8 MB in UTF-8 and in UTF-16. Every reader visits every node and
// every attribute name and value; pugixml also has a parse-only row (its
// document built, nothing visited), the peer a parse is measured against.
// malloc's thresholds are fixed, so that page faults do not decide which
// side is faster, and the repetitions run interleaved. Prints each engine
// time as a ratio to the peers' fastest repetition (below 1 means faster).
#include "bench/bench_support.h"
#include "engine/core/file_objects.h"
#include "engine/core/xml_reader.h"

#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <pugixml.hpp>

#include <cstdio>
#include <string>

namespace {

using kyr::u32;

constexpr std::size_t kDocumentBytes = 8u << 20;

// A scene file as the engine writes them: nested nodes, each with a handful
// of attributes, property lists and states, one tag per line, tab-indented.
std::string sceneDocument() {
    std::string xml = "<?xml version=\"1.0\"?>\n<Scene Name=\"Generated\" Version=\"3\">\n";
    u32 n = 0;
    while (xml.size() < kDocumentBytes) {
        const std::string id = std::to_string(n++);
        xml += "\t<Node Type=\"ctrl\" Name=\"Button_" + id + "\" Position=\"" + std::to_string(n % 1280) +
               ";" + std::to_string(n % 720) + ";0\" Size=\"64;32\" Visible=\"true\">\n";
        xml += "\t\t<Properties>\n";
        xml += "\t\t\t<float Name=\"Alpha\" Value=\"0.75\" />\n";
        xml += "\t\t\t<stringw Name=\"Caption\" Value=\"Play &amp; win " + id + "\" />\n";
        xml += "\t\t\t<int Name=\"Order\" Value=\"" + id + "\" />\n";
        xml += "\t\t</Properties>\n";
        xml += "\t\t<State Name=\"Normal\" Duration=\"0.25\" Easing=\"OutQuad\" />\n";
        xml += "\t\t<State Name=\"Pressed\" Duration=\"0.1\" Easing=\"Linear\" />\n";
        xml += "\t\t<Text>Button number " + id + "</Text>\n";
        xml += "\t</Node>\n";
    }
    xml += "</Scene>\n";
    return xml;
}

// UTF-8 with its mark, and the same text as UTF-16 little-endian with its mark
// (the document is ASCII, so each byte is one character).
const std::string& documentUtf8() {
    static const std::string doc = "\xEF\xBB\xBF" + sceneDocument();
    return doc;
}
const std::string& documentUtf16() {
    static const std::string doc = [] {
        const std::string text = sceneDocument();
        std::string out = "\xFF\xFE";
        out.reserve(2 + 2 * text.size());
        for (char c : text) {
            out.push_back(c);
            out.push_back('\0');
        }
        return out;
    }();
    return doc;
}
const std::string& documentFor(const benchmark::State& state) {
    return state.range(0) == 8 ? documentUtf8() : documentUtf16();
}

void readEngine(benchmark::State& state) {
    const std::string& doc = documentFor(state);
    for (auto _ : state) {
        auto file = kyr::RefHandle<kyr::IInputFile>::adopt(new kyr::MemoryFile(
            const_cast<char*>(doc.data()), static_cast<kyr::s32>(doc.size()), u"scene.xml", false));
        auto reader = kyr::RefHandle<kyr::XmlReader>::adopt(kyr::createXmlReaderFromFile(file.get()));
        file = nullptr;
        std::size_t seen = 0;
        while (reader->read()) {
            seen += reader->getNodeName().size();
            if (reader->getNodeType() == kyr::XmlNodeType::Element) {
                const kyr::s32 count = reader->getAttributeCount();
                for (kyr::s32 i = 0; i < count; ++i) {
                    seen += reader->getAttributeName(i).size() + reader->getAttributeValue(i).size();
                }
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

std::size_t length(const xmlChar* text) { return text ? xmlStrlen(text) : 0; }

void readLibxml2(benchmark::State& state) {
    const std::string& doc = documentFor(state);
    for (auto _ : state) {
        xmlTextReaderPtr reader =
            xmlReaderForMemory(doc.data(), static_cast<int>(doc.size()), "scene.xml", nullptr, 0);
        std::size_t seen = 0;
        while (xmlTextReaderRead(reader) == 1) {
            const int type = xmlTextReaderNodeType(reader);
            if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
                seen += length(xmlTextReaderConstValue(reader));
            } else {
                seen += length(xmlTextReaderConstName(reader));
            }
            if (type == XML_READER_TYPE_ELEMENT) {
                while (xmlTextReaderMoveToNextAttribute(reader) == 1) {
                    seen += length(xmlTextReaderConstName(reader)) + length(xmlTextReaderConstValue(reader));
                }
            }
        }
        xmlFreeTextReader(reader);
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

std::size_t visit(const pugi::xml_node& node) {
    std::size_t seen = std::char_traits<char>::length(node.name()) + std::char_traits<char>::length(node.value());
    for (const pugi::xml_attribute& a : node.attributes()) {
        seen += std::char_traits<char>::length(a.name()) + std::char_traits<char>::length(a.value());
    }
    for (const pugi::xml_node& child : node.children()) seen += visit(child);
    return seen;
}

void readPugixml(benchmark::State& state) {
    const std::string& doc = documentFor(state);
    for (auto _ : state) {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_buffer(doc.data(), doc.size());
        if (!result) state.SkipWithError("pugixml could not parse the document");
        benchmark::DoNotOptimize(visit(document));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void parsePugixml(benchmark::State& state) {
    const std::string& doc = documentFor(state);
    for (auto _ : state) {
        pugi::xml_document document;
        const pugi::xml_parse_result result = document.load_buffer(doc.data(), doc.size());
        if (!result) state.SkipWithError("pugixml could not parse the document");
        benchmark::DoNotOptimize(document.first_child().internal_object());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// The argument is the encoding: 8 for UTF-8, 16 for UTF-16.
BENCHMARK(readEngine)->Name("xml_read/engine")->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(readLibxml2)->Name("xml_read/libxml2")->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(readPugixml)->Name("xml_read/pugixml")->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(parsePugixml)
    ->Name("xml_read/pugixml_parse")
    ->Arg(8)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    kyr::bench::initializeInterleaved(&argc, argv);
    kyr::bench::fixMallocThresholds();
    std::printf("peers: libxml2 %s text reader from memory, pugixml %d.%d load_buffer (parse and walk, and parse\n"
                "only); document %zu bytes of UTF-8 and %zu bytes of UTF-16; one thread; fastest of 5 repetitions\n\n",
                LIBXML_DOTTED_VERSION, PUGIXML_VERSION / 1000, PUGIXML_VERSION % 1000 / 10, documentUtf8().size(),
                documentUtf16().size());
    kyr::bench::RatioReporter reporter(true);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nengine / peer time ratio (below 1: the engine is faster):\n");
    for (const char* encoding : {"8", "16"}) {
        for (const char* peer : {"libxml2", "pugixml", "pugixml_parse"}) {
            const std::optional<double> ratio = reporter.ratio(std::string("xml_read/engine/") + encoding,
                                                               std::string("xml_read/") + peer + "/" + encoding);
            if (ratio) std::printf("  UTF-%-3s vs %-14s %.2f\n", encoding, peer, *ratio);
        }
    }
    benchmark::Shutdown();
    xmlCleanupParser();
    return 0;
}
