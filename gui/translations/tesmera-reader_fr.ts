<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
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
        <translation type="unfinished"></translation>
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
    <name>gui::OpenFlow</name>
    <message>
        <source>(%1 was not found beside this program or in PATH)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program (xdg-open) was found to open the extracted files. They are in %1</source>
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
