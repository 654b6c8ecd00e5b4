// Records of saved generations: the input is read as a record. What reads
// must write back as it was read, and a record written from it must read
// back the same.

#include "foundation/Exception.h"
#include "fuzz/FuzzSupport.h"
#include "genome/GenerationRecord.h"

#include <sstream>
#include <string>

using Simulation::GenerationRecord;

namespace {
std::string Written(const GenerationRecord& record) {
    std::ostringstream out;
    record.WriteTo(out);
    return out.str();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    GenerationRecord record;
    try {
        record = GenerationRecord::Parse(in, "fuzz.saved");
    } catch (const Utility::Exception::Base&) {
        return 0;
    }
    const std::string text = Written(record);
    std::istringstream again(text);
    try {
        const GenerationRecord back = GenerationRecord::Parse(again, "fuzz-again.saved");
        if (Written(back) != text)
            FuzzSupport::Finding("a record read back differs from the one written");
    } catch (const Utility::Exception::Base&) {
        FuzzSupport::Finding("a record written from one that was read cannot be read back");
    }
    return 0;
}
