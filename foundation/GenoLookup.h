#ifndef CORVANTA_FOUNDATION_GENOLOOKUP_H
#define CORVANTA_FOUNDATION_GENOLOOKUP_H

#include <ostream>
#include <string>
#include <vector>

namespace Utility {

// Translates genotype texts into codes 0 (missing), 1 (first homozygote),
// 2 (heterozygote) and 3 (second homozygote) and back, learning the
// spellings from the data in the order they are met.
class TypeLookup {
public:
    virtual ~TypeLookup() {}
    virtual int GetValue(const char* text) = 0;
    virtual std::string GetValue(int code) = 0;
    virtual void Report(std::ostream* os) = 0;
    virtual std::string GetHeader() = 0;
    virtual std::ostream& operator>>(std::ostream& os) = 0;
};

// Genotypes written as two allele numbers joined by a delimiter, e.g. 1/2.
class GenoLookup : public TypeLookup {
public:
    GenoLookup(char delimiter, const std::string& header);

    int GetValue(const char* text) override;
    std::string GetValue(int code) override;
    void Report(std::ostream* os) override;
    std::string GetHeader() override;
    std::ostream& operator>>(std::ostream& os) override;

    virtual int GetHeteroZygote(const char* text);
    virtual int GetHomoZygote(const char* text);

    const std::vector<std::string>& GetSkipped() const { return skipped; }

protected:
    // Records a genotype that fits no free spelling and reports it.
    int Skip(const char* text);

    char delimiter;
    std::string header;
    std::string homozygote1;
    std::string homozygote2;
    std::string heterozygote1;
    std::string heterozygote2;
    std::vector<std::string> skipped;
};

// Two-letter base-pair genotypes, e.g. AG. A first homozygote of T or G
// takes the first slot, one of A or C the second.
class GenoBPLookup : public GenoLookup {
public:
    explicit GenoBPLookup(const std::string& header, char delimiter = '\0');

    using GenoLookup::GetValue;
    int GetValue(const char* text) override;
    int GetHomoZygote(const char* text) override;
};

} // namespace Utility

#endif
