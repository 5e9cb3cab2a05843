#pragma once

#include <cstdint>
#include <string>

namespace Ostrolux
{

class VCancellationToken;

// SHA-1 digests as defined in FIPS 180-4. Use: construct (or Reset), any number of Updates (or one
// HashFile), Final, then GetHash or ReportHash.
class VSha1
{
public:
    VSha1();
    ~VSha1();

    // Back to the initial hash value with no bytes counted.
    void Reset();
    // Adds length bytes to the message.
    void Update(const void* data, uint32_t length);
    // Pads the message and fills the digest.
    void Final();
    // Copies the 20 digest bytes.
    void GetHash(unsigned char digest[20]) const;

    // Updates with the whole content of the file at path (UTF-8), read in 32000-byte blocks, checking
    // the token before each block; once cancelled, only the size mod 32000 bytes that follow the current
    // position are added (the caller knows from its token that the digest is incomplete). False for a
    // null path, a file that cannot be opened, or a read that ends before the file's size. Final is not
    // called.
    bool HashFile(const char* path, const VCancellationToken& token);

    // Appends the digest to text: type 0 as upper-case hexadecimal pairs separated by single spaces
    // (59 characters), type 1 as decimal bytes separated by single spaces; any other type replaces
    // the text with "Error: Unknown report type!".
    void ReportHash(std::string& text, unsigned char type) const;

private:
    void Transform(const unsigned char* block);

    uint32_t State[5];
    uint32_t Count[2]; // message length in bits: low half, then high half
    unsigned char Buffer[64];
    unsigned char Digest[20];
};

} // namespace Ostrolux
