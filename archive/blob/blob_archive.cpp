#include "quenzil/archive/blob/blob_archive.h"

MSAXBlobArchive::MSAXBlobArchive(const std::u16string& path, uint32_t checkpointSpacing)
    : path(path), _checkpointSpacing(checkpointSpacing) {}

MSAXBlobArchive::~MSAXBlobArchive() {
    // The entry belongs to the container's current reader, so it goes first.
    current.reset();
    if (archive) {
        archive->Close();
        archive.reset();
    }
}

void MSAXBlobArchive::SetPath(const std::u16string& newPath) { path = newPath; }

const std::u16string& MSAXBlobArchive::GetPath() const { return path; }

MSAXBlobFileInfo* MSAXBlobArchive::GetBlobFileInfo(const std::string& name, int32_t offset, int32_t size) {
    if (offset < 0 || size < 0) return nullptr;
    if (!archive) {
        // Opened once per store: a path that is no container makes every
        // request fail with MFileNotFound from the entry lookup below.
        archive = std::make_unique<MZipArchive>(false);
        archive->Open(path);
        archive->KeepCheckpoints(_checkpointSpacing);
    }
    if (!current || current->GetFileName() != name) {
        current.reset();
        current = std::make_unique<MSAXBlobFileInfo>(archive.get(), name);
    }
    current->Initialise(offset, size);
    return current.get();
}

void MSAXBlobArchive::ReleaseFinishedBlob() {
    if (current && current->IsEndOfFile()) current.reset();
}

bool MSAXBlobArchive::HasCurrentEntry() const { return current != nullptr; }

void BlobEndTagStep(MSAXBlobArchive* store, std::vector<std::unique_ptr<ISAXBlobRead>>& handedOut) {
    if (store != nullptr && store->HasCurrentEntry()) {
        store->ReleaseFinishedBlob();
    }
    handedOut.clear();
}
