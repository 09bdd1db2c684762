// The template engine on a device-sized template (four families of 48
// entries with 30 keys each, every value through at(list, loop.index)),
// beside the same text built by hand from the same data object.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "export/template/template_engine.h"

namespace {

// One rendering fills 4 * 48 * 30 = 5760 values, while the template itself holds only 4 * 30 = 120
// value lines, each repeated by its family's loop.
constexpr int kFamilies = 4, kEntries = 48, kKeys = 30, kRuns = 30;

// The one source of the list names, as in "family2_key5", so that data, template and hand-built
// text refer to the same lists.
std::string key(int f, int k) { return "family" + std::to_string(f) + "_key" + std::to_string(k); }

// Values follow from their position: family 1, key 3, entry 5 holds "v16" (5 * 3 + 1).
nlohmann::json makeData() {
    nlohmann::json data = nlohmann::json::object();
    for (int f = 0; f < kFamilies; ++f)
        for (int k = 0; k < kKeys; ++k) {
            nlohmann::json list = nlohmann::json::array();
            for (int i = 0; i < kEntries; ++i) list.push_back("v" + std::to_string(i * k + f));
            data[key(f, k)] = list;
        }
    data["configData_configName"] = "Hall 1";
    return data;
}

std::string makeTemplate() {
    std::string t = "<Config name=\"{{ configData_configName }}\">\n";
    for (int f = 0; f < kFamilies; ++f) {
        // The loop runs over key 0's list only for its length; `x` is not used. The number shown
        // counts from 1, the index passed to at() from 0.
        t += "  {% for x in " + key(f, 0) + " %}<Entry nr=\"{{ loop.index1 }}\">\n";
        for (int k = 0; k < kKeys; ++k)
            t += "    <K" + std::to_string(k) + ">{{ at(" + key(f, k) + ", loop.index) }}</K" + std::to_string(k) + ">\n";
        t += "  </Entry>\n  {% endfor %}\n";
    }
    return t + "</Config>\n";
}

// Must repeat makeTemplate's blanks and line ends byte for byte, since main compares the two
// texts.
std::string byHand(const nlohmann::json& data) {
    std::string out = "<Config name=\"" + data["configData_configName"].get<std::string>() + "\">\n";
    for (int f = 0; f < kFamilies; ++f) {
        const auto& first = data[key(f, 0)];
        out += "  ";
        for (std::size_t i = 0; i < first.size(); ++i) {
            out += "<Entry nr=\"" + std::to_string(i + 1) + "\">\n";
            for (int k = 0; k < kKeys; ++k) {
                const std::string n = std::to_string(k);
                out += "    <K" + n + ">" + data[key(f, k)][i].get_ref<const std::string&>() + "</K" + n + ">\n";
            }
            // The two trailing blanks are those before the template's endfor tag, which belong to
            // the loop body and so recur after each entry.
            out += "  </Entry>\n  ";
        }
        out += "\n";
    }
    return out + "</Config>\n";
}

// With 30 runs this returns index 15 of the sorted times, the upper of the two middle ones.
template <typename F>
double medianMs(F&& f) {
    std::vector<double> times;
    for (int r = 0; r < kRuns; ++r) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    const nlohmann::json data = makeData();
    const std::string text = makeTemplate();
    const template_engine::Template parsed = template_engine::parse(text);
    const std::string rendered = template_engine::render(parsed, data);
    // Checked before timing, so that the ratio compares two ways of making the same text.
    if (rendered != byHand(data)) {
        std::fprintf(stderr, "rendered text differs from the hand-built one\n");
        return 1;
    }
    // Collects sizes from the timed calls and decides the exit code, so their results count as
    // used.
    std::size_t sink = 0;
    const double parseMs = medianMs([&] { template_engine::Template t = template_engine::parse(text);
        sink += text.size(); });
    const double renderMs = medianMs([&] { sink += template_engine::render(parsed, data).size(); });
    const double handMs = medianMs([&] { sink += byHand(data).size(); });
    std::printf("template of %zu bytes, output of %zu bytes (%d values)\n", text.size(), rendered.size(),
                kFamilies * kEntries * kKeys);
    std::printf("parse   %8.3f ms\nrender  %8.3f ms\nby hand %8.3f ms\nrender / by hand: %.2f\n", parseMs, renderMs,
                handMs, renderMs / handMs);
    return sink == 0;
}
