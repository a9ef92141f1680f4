<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>DefaultMessages</name>
    <message>
        <source>Cannot open file.  It either does not exist, or is not a valid Tesmera Encrypted Document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write files to disk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tesmera Reader Installed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tesmera Reader has already been installed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to decode this document.  You may have entered your user authentication details incorrectly.

Please remember that all authentication details are case sensitive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to decode this document.  The file appears to be corrupt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The chosen file requires a newer version of the Tesmera Reader in order to be opened.

Please download the latest version from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open this document because this version of the Tesmera Reader
does not support the encryption format used on the selected document.

Please download the latest version from %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open this document because the content of this document has expired.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tesmera Reader</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click Ok when you have finished viewing the document, so that temporary files may be deleted</source>
        <translation>Choose Delete once you have finished viewing the document, so that the temporary files are deleted.</translation>
    </message>
    <message>
        <source>Open Encrypted Document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening your document.

Please wait...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough memory available</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>GuiOptions</name>
    <message>
        <source>Invalid parameter [%1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: tesmera-reader [-outdir=&lt;folder&gt;] [-keep] [&lt;document&gt;]
       tesmera-reader -install | -uninstall | --help

Opens a Tesmera encrypted document: asks for its user name and password,
extracts it and opens the first file it holds.

  -outdir=&lt;folder&gt;  extract into this folder (kept) instead of a private one
  -keep             do not offer to delete the extracted files
  -install          register the document type and this program for the
                    current user (no window needed)
  -uninstall        remove what -install registered
  -help, --help, -h print this text
</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Link</name>
    <message>
        <source>Opens %1 in the web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StartUp</name>
    <message>
        <source>tesmera-reader: could not write under %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removed:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tesmera-reader: could not remove every file under %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tesmera Reader is not installed under %1: nothing to remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>tesmera-reader: cannot show a window: no display was found (DISPLAY and WAYLAND_DISPLAY are not set, or the display named cannot be reached). tesmera-readerc opens documents on a terminal.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WindowTitle</name>
    <message>
        <source>%1 — %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>gui::BusyDialog</name>
    <message numerus="yes">
        <source>about %n second(s) left</source>
        <translation>
            <numerusform>about %n second left</numerusform>
            <numerusform>about %n seconds left</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n minute(s) left</source>
        <translation>
            <numerusform>about %n minute left</numerusform>
            <numerusform>about %n minutes left</numerusform>
        </translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stops opening the document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 % — Opening %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%p %</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>gui::CredentialDialog</name>
    <message>
        <source>Locked document</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Username</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+H shows or hides the password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Caps Lock is on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hide password (Ctrl+H)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show password (Ctrl+H)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>gui::FilesDialog</name>
    <message>
        <source>&amp;Extracted files:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extracted files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the selected file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open &amp;folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows the files in the file manager</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save a copy…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copies the selected file to a place you choose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep leaves the files in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deletes the extracted files and their folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Keep</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save a Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The copy could not be saved as %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>gui::MessageDialog</name>
    <message>
        <source>Cause: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>gui::OpenFlow</name>
    <message numerus="yes">
        <source>… and %n more</source>
        <translation>
            <numerusform>… and %n more</numerusform>
            <numerusform>… and %n more</numerusform>
        </translation>
    </message>
    <message>
        <source>The program %1, which reads the documents, was not found beside this program or in PATH.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program (xdg-open) was found to open the extracted files. They are in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These extracted files could not be deleted:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The files cannot be extracted into %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This document&apos;s texts could not be read: one of them is too long, or holds a line that reads as the start of another text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The document was decoded, but no file came out of it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it was ended by a signal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it ended with status %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not open %2 (%3). The extracted files are in %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be started. The extracted files are in %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Tesmera documents (*.emdf);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
