// What a reader reports about the file it reads or has read.
#include "quenzil/reader/sax_reader.h"

#include "quenzil/archive/blob/blob_archive.h"

// The blob store exists only while Parse runs (_StopParsing resets it), so outside a parse the
// name is empty.
std::u16string MSAXReader::GetArchiveFileName() const {
    return _blobStore ? _blobStore->GetPath() : std::u16string();
}

ESAXEncryptionLevel MSAXReader::GetFileInfoEncryption() const { return _encryptionLevel; }

bool MSAXReader::GetFileInfoEncryption(std::u16string& name) const {
    switch (static_cast<int32_t>(_encryptionLevel)) {
        case eSAXEncryptionNone:
            name = u"No Encryption";
            return true;
        case eSAXEncryptionKor32:
            name = u"Korvane 32 Bit";
            return true;
        // Level -1, held before any descriptor is read, lands here and reports Invalid.
        default:
            name = u"Invalid";
            return false;
    }
}
