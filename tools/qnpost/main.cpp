// qnpost: the company's software in small. Each FILE is a request message
// as UTF-8 text (as docs/listener.md shows it); it is sent in the encoding its
// XML declaration names, one POST each, and the reply is read in the charset
// of its Content-Type. One line per request: action, status, status text.
//   qnpost [--host H] --port N FILE...
// Exit status: 0 when every request got a message back, 1 when one did not,
// 2 for a bad command line.

#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "ebank/ebstream.h"
#include "ebank/exception.h"
#include "ebank/xml_format.h"
#include "platform/text_codec.h"

namespace {

// The listener takes at most 16 MiB; a reply is not larger than a request by much.
constexpr std::size_t kMaxBytes = 32u << 20;
// A transaction may wait for the bank; generous, only a hang guard.
constexpr long kTimeoutSeconds = 180;

constexpr char kUsage[] = "usage: qnpost [--host H] --port N FILE...\n";

struct Answer {
    long httpStatus = 0;
    std::string contentType;
    std::string body;
    std::string error;  // "" when an answer came
};

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target) {
    auto& body = *static_cast<std::string*>(target);
    const std::size_t bytes = size * count;
    if (body.size() + bytes > kMaxBytes) return 0;  // ends the transfer with an error
    body.append(data, bytes);
    return bytes;
}

Answer Post(const std::string& url, const std::string& body, const std::string& charset) {
    Answer answer;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        answer.error = "the HTTP client cannot start";
        return answer;
    }
    const std::string header = "Content-Type: text/xml; charset=" + charset;
    curl_slist* headers = curl_slist_append(nullptr, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        answer.error = curl_easy_strerror(code);
    } else {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.httpStatus);
        char* type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        if (type != nullptr) answer.contentType = type;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

// The charset parameter of a Content-Type; "" when it has none.
std::string CharsetOf(const std::string& contentType) {
    const std::string key = "charset=";
    const auto at = contentType.find(key);
    if (at == std::string::npos) return "";
    std::string charset = contentType.substr(at + key.size());
    const auto end = charset.find_first_of("; ");
    return end == std::string::npos ? charset : charset.substr(0, end);
}

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad() && text.size() <= kMaxBytes;
}

std::string FieldOf(const std::string& message, const std::string& name) {
    try {
        return ebank::EBStream(message).GetValue(name);
    } catch (const ebank::TException&) {
        return "";
    }
}

void PrintLine(const std::string& action, const std::string& status, const std::string& text) {
    std::printf("%-10s %-8s %s\n", action.empty() ? "?" : action.c_str(), status.c_str(), text.c_str());
    std::fflush(stdout);
}

// One request; false when no message came back.
bool Carry(const std::string& url, const std::string& path) {
    std::string request;
    if (!ReadFile(path, request)) {
        PrintLine("?", "-", "cannot read " + path);
        return false;
    }
    const std::string action = FieldOf(request, "action");
    std::string encoding = ebank::XmlDeclaredEncoding(request);
    if (encoding.empty()) encoding = "UTF-8";
    std::string body;
    if (!platform::ConvertText(request, "UTF-8", encoding, body)) {
        PrintLine(action, "-", path + " cannot be written in " + encoding);
        return false;
    }
    const Answer answer = Post(url, body, encoding);
    if (!answer.error.empty()) {
        PrintLine(action, "-", "no answer: " + answer.error);
        return false;
    }
    std::string charset = CharsetOf(answer.contentType);
    if (charset.empty()) charset = "UTF-8";
    std::string reply;
    if (!platform::ConvertText(answer.body, charset, "UTF-8", reply)) {
        PrintLine(action, "-", "HTTP " + std::to_string(answer.httpStatus) + ", a reply that is not " + charset);
        return false;
    }
    const std::string status = FieldOf(reply, "status");
    if (status.empty()) {
        PrintLine(action, "-", "HTTP " + std::to_string(answer.httpStatus) + ", not a message");
        return false;
    }
    PrintLine(action, status, FieldOf(reply, "statusText"));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    std::string port;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if ((argument == "--host" || argument == "--port") && i + 1 < argc) {
            (argument == "--host" ? host : port) = argv[++i];
        } else if (argument.size() > 1 && argument[0] == '-') {
            std::cerr << kUsage;
            return 2;
        } else {
            files.push_back(argument);
        }
    }
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || files.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = "http://" + host + ":" + port + "/";
    bool allAnswered = true;
    for (const std::string& file : files) allAnswered = Carry(url, file) && allAnswered;
    curl_global_cleanup();
    return allAnswered ? 0 : 1;
}
