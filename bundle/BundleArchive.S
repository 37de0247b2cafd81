/* Links the bundle's tar file into the executable between two markers.
   BUNDLE_ARCHIVE_PATH is defined by the build. */
        .section .rodata.bundleArchive, "a", @progbits
        .balign 64
        .globl bundleArchiveBegin
        .type bundleArchiveBegin, @object
bundleArchiveBegin:
        .incbin BUNDLE_ARCHIVE_PATH
        .globl bundleArchiveEnd
        .type bundleArchiveEnd, @object
bundleArchiveEnd:
        .size bundleArchiveBegin, bundleArchiveEnd - bundleArchiveBegin

        .section .note.GNU-stack, "", @progbits
