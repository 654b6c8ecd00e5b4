// Penetrance-table files: the first byte of the input chooses the number of
// model loci (1 to 3, allele frequencies 0.5); the rest is the table file,
// written to the scratch folder for the reader. A table that was read is then
// used to draw a status for every cell.

#include "foundation/Exception.h"
#include "fuzz/FuzzSupport.h"
#include "models/PenFileModel.h"

#include <string>
#include <vector>

namespace {
class FuzzModel : public Simulation::StatusModel::PenFileModel {
public:
    explicit FuzzModel(unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            AddDiseaseLoci("", 0, i, 0.5f);
        locusCount = count;
        SetModelSize(count);
    }
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzSupport::ResetRandom();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    FuzzSupport::ResetRandom();
    const unsigned count = 1 + data[0] % 3;
    const std::string file = FuzzSupport::WriteScratch("model.pen", data + 1, size - 1);
    try {
        FuzzModel model(count);
        model.Load(file.c_str());
        // Every cell: genotype codes 0..2 per locus, the last locus fastest.
        std::vector<unsigned> codes(count, 0);
        for (unsigned cell = 0; cell < model.GetCellCount(); ++cell) {
            unsigned rest = cell;
            for (unsigned i = count; i-- > 0;) {
                codes[i] = rest % 3;
                rest /= 3;
            }
            float outcome = 0.0f;
            model.GetStatus(codes, outcome);
        }
    } catch (const Utility::Exception::Base&) {
        // A refused table.
    }
    return 0;
}
