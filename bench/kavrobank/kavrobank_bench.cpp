// Throughput of the crypto library's exports against the same libcrypto calls
// made directly, and SM2 key pairs and certificate requests per second; the
// run ends with the ratios.

#include "kavrobank/kavrobank_api.h"

#include "platform/module_loader.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Library {
    kavro::FreeMemoryProc FreeMemory;
    kavro::GenerateSM2KeyPairProc GenerateSM2KeyPair;
    kavro::GenerateCertRequestProc GenerateCertRequest;
    kavro::SM3HashDataProc SM3HashData;
    kavro::SM4EncryptDataProc SM4EncryptData;
};

template <class Proc>
Proc Bind(platform::ModuleHandle module, unsigned ordinal) {
    auto proc = reinterpret_cast<Proc>(platform::ProcByOrdinal(module, ordinal));
    if (proc == nullptr) {
        std::fprintf(stderr, "ordinal %u is missing from %s\n", ordinal, KAVROBANK_MODULE);
        std::exit(1);
    }
    return proc;
}

const Library& Kavro() {
    static const Library library = [] {
        platform::ModuleHandle module = platform::LoadModule(KAVROBANK_MODULE);
        if (module == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", KAVROBANK_MODULE, platform::LastModuleError().c_str());
            std::exit(1);
        }
        return Library{Bind<kavro::FreeMemoryProc>(module, kavro::kOrdinalFreeMemory),
                       Bind<kavro::GenerateSM2KeyPairProc>(module, kavro::kOrdinalGenerateSM2KeyPair),
                       Bind<kavro::GenerateCertRequestProc>(module, kavro::kOrdinalGenerateCertRequest),
                       Bind<kavro::SM3HashDataProc>(module, kavro::kOrdinalSM3HashData),
                       Bind<kavro::SM4EncryptDataProc>(module, kavro::kOrdinalSM4EncryptData)};
    }();
    return library;
}

const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

std::string Payload(std::size_t size) { return std::string(size, '\x5a'); }

void Sm3Export(benchmark::State& state, std::size_t size) {
    const std::string data = Payload(size);
    for (auto _ : state) {
        char* digest = nullptr;
        int length = 0;
        Kavro().SM3HashData(data.data(), static_cast<int>(size), &digest, &length);
        benchmark::DoNotOptimize(digest);
        Kavro().FreeMemory(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void Sm3Direct(benchmark::State& state, std::size_t size) {
    const std::string data = Payload(size);
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        unsigned int length = 0;
        EVP_Digest(data.data(), size, digest, &length, EVP_sm3(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void Sm4Export(benchmark::State& state, std::size_t size) {
    const std::string data = Payload(size);
    for (auto _ : state) {
        char* cipher = nullptr;
        int length = 0;
        Kavro().SM4EncryptData(data.data(), static_cast<int>(size), reinterpret_cast<const char*>(kKey), 16, 0, 0,
                               &cipher, &length);
        benchmark::DoNotOptimize(cipher);
        Kavro().FreeMemory(cipher);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void Sm4Direct(benchmark::State& state, std::size_t size) {
    const std::string data = Payload(size);
    std::vector<unsigned char> cipher(size + 16);
    for (auto _ : state) {
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int length = 0;
        int tail = 0;
        EVP_EncryptInit_ex(context, EVP_sm4_ecb(), nullptr, kKey, nullptr);
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_EncryptUpdate(context, cipher.data(), &length, reinterpret_cast<const unsigned char*>(data.data()),
                          static_cast<int>(size));
        EVP_EncryptFinal_ex(context, cipher.data() + length, &tail);
        EVP_CIPHER_CTX_free(context);
        benchmark::DoNotOptimize(cipher.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

std::string MemoryText(BIO* stream) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(stream, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void KeyPairExport(benchmark::State& state) {
    for (auto _ : state) {
        char* publicPem = nullptr;
        char* privatePem = nullptr;
        Kavro().GenerateSM2KeyPair(&publicPem, &privatePem);
        Kavro().FreeMemory(publicPem);
        Kavro().FreeMemory(privatePem);
    }
}

// A fresh SM2 key written in the same two text forms.
void KeyPairDirect(benchmark::State& state) {
    for (auto _ : state) {
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
        BIO* privateStream = BIO_new(BIO_s_mem());
        BIO* publicStream = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey_traditional(privateStream, key, nullptr, nullptr, 0, nullptr, nullptr);
        PEM_write_bio_PUBKEY(publicStream, key);
        benchmark::DoNotOptimize(MemoryText(privateStream));
        benchmark::DoNotOptimize(MemoryText(publicStream));
        BIO_free(privateStream);
        BIO_free(publicStream);
        EVP_PKEY_free(key);
    }
}

struct KeyTexts {
    std::string publicPem;
    std::string privatePem;
};

const KeyTexts& BenchKey() {
    static const KeyTexts texts = [] {
        char* publicPem = nullptr;
        char* privatePem = nullptr;
        Kavro().GenerateSM2KeyPair(&publicPem, &privatePem);
        KeyTexts made{publicPem, privatePem};
        Kavro().FreeMemory(publicPem);
        Kavro().FreeMemory(privatePem);
        return made;
    }();
    return texts;
}

void RequestExport(benchmark::State& state) {
    const KeyTexts& key = BenchKey();
    for (auto _ : state) {
        char* request = nullptr;
        Kavro().GenerateCertRequest(key.publicPem.c_str(), key.privatePem.c_str(), "CN=ECSERVER", "SM3", &request);
        benchmark::DoNotOptimize(request);
        Kavro().FreeMemory(request);
    }
}

// Reading both keys, a request with the same subject signed with SM3, its
// PEM, and the check of its signature.
void RequestDirect(benchmark::State& state) {
    const KeyTexts& key = BenchKey();
    for (auto _ : state) {
        BIO* publicStream = BIO_new_mem_buf(key.publicPem.c_str(), -1);
        BIO* privateStream = BIO_new_mem_buf(key.privatePem.c_str(), -1);
        EVP_PKEY* publicKey = PEM_read_bio_PUBKEY(publicStream, nullptr, nullptr, nullptr);
        EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(privateStream, nullptr, nullptr, nullptr);
        X509_REQ* request = X509_REQ_new();
        X509_NAME* name = X509_NAME_new();
        X509_NAME_add_entry_by_txt(name, "CN", V_ASN1_UTF8STRING, reinterpret_cast<const unsigned char*>("ECSERVER"),
                                   -1, -1, 0);
        X509_REQ_set_version(request, 3);
        X509_REQ_set_subject_name(request, name);
        X509_REQ_set_pubkey(request, privateKey);
        X509_REQ_sign(request, privateKey, EVP_sm3());
        BIO* output = BIO_new(BIO_s_mem());
        PEM_write_bio_X509_REQ(output, request);
        benchmark::DoNotOptimize(X509_REQ_verify(request, privateKey));
        benchmark::DoNotOptimize(MemoryText(output));
        BIO_free(output);
        X509_NAME_free(name);
        X509_REQ_free(request);
        EVP_PKEY_free(privateKey);
        EVP_PKEY_free(publicKey);
        BIO_free(privateStream);
        BIO_free(publicStream);
    }
}

// Pairs of benchmarks whose speeds are compared at the end.
struct Comparison {
    std::string label;
    std::string exportName;
    std::string directName;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                secondsPerIteration_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios(const std::vector<Comparison>& comparisons) const {
        std::printf("\nThroughput through the exports relative to direct libcrypto calls (1.00 = same):\n");
        for (const Comparison& c : comparisons) {
            const auto viaExport = secondsPerIteration_.find(c.exportName);
            const auto direct = secondsPerIteration_.find(c.directName);
            if (viaExport == secondsPerIteration_.end() || direct == secondsPerIteration_.end()) continue;
            std::printf("  %-28s %6.2f   (%.0f/s through the export)\n", c.label.c_str(),
                        direct->second / viaExport->second, 1.0 / viaExport->second);
        }
    }

private:
    std::map<std::string, double> secondsPerIteration_;
};

std::vector<Comparison> Register() {
    std::vector<Comparison> comparisons;
    auto compare = [&](const std::string& label, auto exportBody, auto directBody) {
        const std::string exportName = label + "/export";
        const std::string directName = label + "/openssl";
        benchmark::RegisterBenchmark(exportName.c_str(), exportBody);
        benchmark::RegisterBenchmark(directName.c_str(), directBody);
        comparisons.push_back({label, exportName, directName});
    };
    for (const std::size_t size : {std::size_t{64}, std::size_t{4096}, std::size_t{1} << 20}) {
        const std::string bytes = std::to_string(size) + " B";
        compare("SM3 " + bytes, [size](benchmark::State& s) { Sm3Export(s, size); },
                [size](benchmark::State& s) { Sm3Direct(s, size); });
        compare("SM4 encrypt " + bytes, [size](benchmark::State& s) { Sm4Export(s, size); },
                [size](benchmark::State& s) { Sm4Direct(s, size); });
    }
    compare("SM2 key pair", KeyPairExport, KeyPairDirect);
    compare("SM2 certificate request", RequestExport, RequestDirect);
    return comparisons;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Comparison> comparisons = Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios(comparisons);
    benchmark::Shutdown();
    return 0;
}
