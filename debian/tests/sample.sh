# Packs the sample project file that the package tests read, with the
# installed tool, from the documents in samples/src: level 1, with two blobs.
#   pack_sample FILE
pack_sample() {
    quenzil pack "$1" --header samples/src/shed.xml --level 1 --key 0x5EED1234 \
        --blob drawing=samples/src/drawing.svg --blob notes=samples/src/notes.txt --quiet
}
