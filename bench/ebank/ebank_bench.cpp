// A batch payment message read into the document objects and written back
// as text, against libxml2's SAX parse of the same bytes with handlers that
// do nothing. The run ends with one line per size:
//   docs rows=N ratio=R bytes_per_row=B
// (read + write time over raw parse time; the heap the read document holds,
// per row)
// and the cost per row of each road, so a cost that grows faster than the
// rows shows as a per-row time that climbs with N.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ebank/ebstream.h"

namespace {

constexpr int kSizes[] = {100, 1000, 10000, 100000};

// The shape of the system's batch payment: a few top-level fields and one
// row per payee, with Chinese names as the company's software sends them.
std::string PaymentMessage(int rows) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNBATPAY</action>"
        "<userName>operator01</userName><batchNo>B20260302000123</batchNo>"
        "<payAcct>6222020200001234567</payAcct><totalNum>" +
        std::to_string(rows) + "</totalNum><list name=\"payList\">";
    for (int i = 0; i < rows; ++i) {
        char row[512];
        std::snprintf(row, sizeof row,
                      "<row><seq>%d</seq><recAcct>62220202%011d</recAcct>"
                      "<recName>\xE5\xBC\xA0\xE4\xB8\x89\xE7\xA7\x91\xE6\x8A\x80\xE6\x9C\x89\xE9\x99\x90\xE5\x85\xAC"
                      "\xE5\x8F\xB8%d</recName><recBank>102100099996</recBank><amount>%d.%02d</amount>"
                      "<cur>CNY</cur><purpose>\xE8\xB4\xA7\xE6\xAC\xBE &amp; \xE6\x9C\x8D\xE5\x8A\xA1\xE8\xB4\xB9</purpose></row>",
                      i + 1, i, i, 100 + i * 7, i % 100);
        text += row;
    }
    text += "</list></stream>";
    return text;
}

const std::string& Message(int rows) {
    static std::map<int, std::string> messages;
    auto it = messages.find(rows);
    if (it == messages.end()) it = messages.emplace(rows, PaymentMessage(rows)).first;
    return it->second;
}

// Handlers that receive every event and do nothing with it.
void NoStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int, const xmlChar**) {}
void NoEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void NoCharacters(void*, const xmlChar*, int) {}

xmlSAXHandler NoOpHandler() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = NoStart;
    sax.endElementNs = NoEnd;
    sax.characters = NoCharacters;
    sax.cdataBlock = NoCharacters;
    sax.ignorableWhitespace = NoCharacters;
    return sax;
}

// The library reads every text as UTF-8 whatever its declaration says; the
// raw parse is told the same, so both decode the same bytes the same way.
constexpr int kRawOptions = XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

bool RawParse(xmlParserCtxtPtr context, xmlSAXHandler& sax) {
    xmlSAXHandlerPtr own = context->sax;
    context->sax = &sax;
    xmlCtxtUseOptions(context, kRawOptions);
    const bool parsed = xmlParseDocument(context) == 0 && context->wellFormed;
    context->sax = own;
    return parsed;
}

// The plain road: a context per document, as libxml2's memory entry points make one.
void RawSaxParse(benchmark::State& state) {
    const std::string& text = Message(static_cast<int>(state.range(0)));
    xmlInitParser();
    xmlSAXHandler sax = NoOpHandler();
    for (auto _ : state) {
        xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
        const bool parsed = context != nullptr && RawParse(context, sax);
        xmlFreeParserCtxt(context);
        if (!parsed) state.SkipWithError("libxml2 refused the message");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The same parse on one context kept and reset between documents.
void RawSaxParseReusedContext(benchmark::State& state) {
    const std::string& text = Message(static_cast<int>(state.range(0)));
    xmlInitParser();
    xmlSAXHandler sax = NoOpHandler();
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    for (auto _ : state) {
        xmlCtxtReset(context);
        xmlParserInputBufferPtr buffer =
            xmlParserInputBufferCreateMem(text.data(), static_cast<int>(text.size()), XML_CHAR_ENCODING_NONE);
        inputPush(context, xmlNewIOInputStream(context, buffer, XML_CHAR_ENCODING_NONE));
        if (!RawParse(context, sax)) state.SkipWithError("libxml2 refused the message");
    }
    xmlFreeParserCtxt(context);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ReadAndWrite(benchmark::State& state) {
    const std::string& text = Message(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const ebank::EBStream stream(text);
        benchmark::DoNotOptimize(stream.ToString());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ReadOnly(benchmark::State& state) {
    const std::string& text = Message(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const ebank::EBStream stream(text);
        benchmark::DoNotOptimize(stream.GetRowCount());
    }
}

void WriteOnly(benchmark::State& state) {
    const ebank::EBStream stream(Message(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(stream.ToString());
}

// A balance query as callers send it, parsed by many threads at once: with a
// context made and freed per text every parse takes libxml2's process-wide
// dictionary lock twice; with a context kept per thread, never.
const char kSmallMessage[] =
    "<?xml version=\"1.0\" encoding=\"GBK\"?><stream><action>QNQRYBAL</action>"
    "<userName>operator01</userName><acctNo>6222020200001234567</acctNo></stream>";

void SmallFreshContext(benchmark::State& state) {
    const std::string text = kSmallMessage;
    xmlInitParser();
    xmlSAXHandler sax = NoOpHandler();
    for (auto _ : state) {
        xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
        if (context == nullptr || !RawParse(context, sax)) state.SkipWithError("libxml2 refused the message");
        xmlFreeParserCtxt(context);
    }
    state.SetItemsProcessed(state.iterations());
}

void SmallRead(benchmark::State& state) {
    const std::string text = kSmallMessage;
    for (auto _ : state) {
        const ebank::EBStream stream(text);
        benchmark::DoNotOptimize(stream.GetValue("acctNo"));
    }
    state.SetItemsProcessed(state.iterations());
}

// The heap in use, mapped blocks included.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What a read document of that many rows holds on the heap, per row.
double BytesPerRow(int rows) {
    const std::string& text = Message(rows);
    const std::size_t before = HeapInUse();
    const auto stream = std::make_unique<ebank::EBStream>(text);
    const std::size_t after = HeapInUse();
    if (stream->GetList("payList").GetRowCount() != static_cast<std::size_t>(rows)) return 0;
    return after > before ? static_cast<double>(after - before) / rows : 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The ratio itself: the raw parse and the read + write taking turns, so
// that both meet the same load of a busy machine; medians of the turns.
void Paired(benchmark::State& state) {
    const std::string& text = Message(static_cast<int>(state.range(0)));
    xmlInitParser();
    xmlSAXHandler sax = NoOpHandler();
    std::vector<double> raw;
    std::vector<double> ours;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto begin = Clock::now();
        xmlParserCtxtPtr context = xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size()));
        const bool parsed = context != nullptr && RawParse(context, sax);
        xmlFreeParserCtxt(context);
        const auto middle = Clock::now();
        {
            const ebank::EBStream stream(text);
            benchmark::DoNotOptimize(stream.ToString());
        }
        const auto end = Clock::now();
        if (!parsed) state.SkipWithError("libxml2 refused the message");
        raw.push_back(std::chrono::duration<double>(middle - begin).count());
        ours.push_back(std::chrono::duration<double>(end - middle).count());
    }
    const double rawMedian = Median(raw);
    state.counters["ratio"] = rawMedian > 0 ? Median(ours) / rawMedian : 0;
    state.counters["raw_us"] = rawMedian * 1e6;
    state.counters["read_write_us"] = Median(ours) * 1e6;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
            const auto ratio = run.counters.find("ratio");
            if (ratio != run.counters.end()) {
                ratios_[run.benchmark_name()] = ratio->second.value;
                rawMicros_[run.benchmark_name()] = run.counters.at("raw_us").value;
                oursMicros_[run.benchmark_name()] = run.counters.at("read_write_us").value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSummary() const {
        std::printf("\nRead + write of the message against libxml2's raw SAX parse (ratio = ours / raw):\n");
        for (const int rows : kSizes) {
            const std::string name = PairedName(rows);
            if (name.empty()) continue;
            std::printf("docs rows=%d ratio=%.2f bytes_per_row=%.0f\n", rows, ratios_.at(name), BytesPerRow(rows));
            std::printf("docs rows=%d raw_us_per_row=%.3f read_write_us_per_row=%.3f\n", rows,
                        rawMicros_.at(name) / rows, oursMicros_.at(name) / rows);
        }
        std::fflush(stdout);
    }

private:
    // "paired/N", with whatever the library appends for the run's settings.
    std::string PairedName(int rows) const {
        const std::string prefix = "paired/" + std::to_string(rows);
        for (const auto& [name, ratio] : ratios_) {
            if (name == prefix || name.rfind(prefix + "/", 0) == 0) return name;
        }
        return std::string();
    }

    std::map<std::string, double> ratios_;
    std::map<std::string, double> rawMicros_;
    std::map<std::string, double> oursMicros_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const int rows : kSizes) {
        // Each pair runs side by side, so both see the same machine.
        benchmark::RegisterBenchmark("raw_sax", RawSaxParse)->Arg(rows);
        benchmark::RegisterBenchmark("raw_sax_reused_context", RawSaxParseReusedContext)->Arg(rows);
        benchmark::RegisterBenchmark("read_write", ReadAndWrite)->Arg(rows);
        benchmark::RegisterBenchmark("read", ReadOnly)->Arg(rows);
        benchmark::RegisterBenchmark("write", WriteOnly)->Arg(rows);
        benchmark::RegisterBenchmark("paired", Paired)->Arg(rows)->MinTime(3.0);
    }
    for (const int threads : {1, 8, 32}) {
        benchmark::RegisterBenchmark("small_raw_fresh_context", SmallFreshContext)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("small_read", SmallRead)->Threads(threads)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
