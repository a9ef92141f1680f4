<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>DefaultMessages</name>
    <message>
        <source>Cannot open file.  It either does not exist, or is not a valid Tesmera Encrypted Document</source>
        <translation>Impossible d’ouvrir le fichier. Soit il n’existe pas, soit ce n’est pas un document chiffré Tesmera valide.</translation>
    </message>
    <message>
        <source>Cannot write files to disk</source>
        <translation>Impossible d’écrire les fichiers sur le disque.</translation>
    </message>
    <message>
        <source>Tesmera Reader Installed</source>
        <translation>Tesmera Reader est installé</translation>
    </message>
    <message>
        <source>Tesmera Reader has already been installed</source>
        <translation>Tesmera Reader était déjà installé</translation>
    </message>
    <message>
        <source>Unable to decode this document.  You may have entered your user authentication details incorrectly.

Please remember that all authentication details are case sensitive.</source>
        <translation>Impossible de déchiffrer ce document. Vos identifiants ont peut-être été mal saisis.

N’oubliez pas que les identifiants tiennent compte des majuscules et des minuscules.</translation>
    </message>
    <message>
        <source>Unable to decode this document.  The file appears to be corrupt.</source>
        <translation>Impossible de déchiffrer ce document. Le fichier semble endommagé.</translation>
    </message>
    <message>
        <source>The chosen file requires a newer version of the Tesmera Reader in order to be opened.

Please download the latest version from %1</source>
        <translation>Le fichier choisi demande une version plus récente de Tesmera Reader pour être ouvert.

Veuillez télécharger la dernière version : %1</translation>
    </message>
    <message>
        <source>Cannot open this document because this version of the Tesmera Reader
does not support the encryption format used on the selected document.

Please download the latest version from %1</source>
        <translation>Impossible d’ouvrir ce document : cette version de Tesmera Reader
ne prend pas en charge le format de chiffrement du document choisi.

Veuillez télécharger la dernière version : %1</translation>
    </message>
    <message>
        <source>Cannot open this document because the content of this document has expired.</source>
        <translation>Impossible d’ouvrir ce document : son contenu a expiré.</translation>
    </message>
    <message>
        <source>Tesmera Reader</source>
        <translation>Tesmera Reader</translation>
    </message>
    <message>
        <source>Click Ok when you have finished viewing the document, so that temporary files may be deleted</source>
        <translation>Choisissez « Supprimer » quand vous n’avez plus besoin du document, afin que les fichiers temporaires soient supprimés.</translation>
    </message>
    <message>
        <source>Open Encrypted Document</source>
        <translation>Ouvrir un document chiffré</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Nom d’utilisateur</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Opening your document.

Please wait...</source>
        <translation>Ouverture de votre document.

Veuillez patienter…</translation>
    </message>
    <message>
        <source>Not enough memory available</source>
        <translation>Mémoire disponible insuffisante</translation>
    </message>
</context>
<context>
    <name>GuiOptions</name>
    <message>
        <source>Invalid parameter [%1]</source>
        <translation>Paramètre non valide [%1]</translation>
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
        <translation>Usage : tesmera-reader [-outdir=&lt;dossier&gt;] [-keep] [&lt;document&gt;]
        tesmera-reader -install | -uninstall | --help

Ouvre un document chiffré Tesmera : demande le nom d’utilisateur et le mot
de passe, l’extrait et ouvre le premier fichier qu’il contient.

  -outdir=&lt;dossier&gt; extraire dans ce dossier (conservé) au lieu d’un dossier privé
  -keep             ne pas proposer de supprimer les fichiers extraits
  -install          enregistrer le type de document et ce programme pour
                    l’utilisateur actuel (sans fenêtre)
  -uninstall        retirer ce que -install a enregistré
  -help, --help, -h afficher ce texte
</translation>
    </message>
</context>
<context>
    <name>Link</name>
    <message>
        <source>Opens %1 in the web browser</source>
        <translation>Ouvre %1 dans le navigateur web</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>StartUp</name>
    <message>
        <source>tesmera-reader: could not write under %1</source>
        <translation>tesmera-reader : impossible d’écrire sous %1</translation>
    </message>
    <message>
        <source>Removed:</source>
        <translation>Supprimés :</translation>
    </message>
    <message>
        <source>tesmera-reader: could not remove every file under %1</source>
        <translation>tesmera-reader : impossible de supprimer tous les fichiers sous %1</translation>
    </message>
    <message>
        <source>Tesmera Reader is not installed under %1: nothing to remove</source>
        <translation>Tesmera Reader n’est pas installé sous %1 : rien à supprimer</translation>
    </message>
    <message>
        <source>tesmera-reader: cannot show a window: no display was found (DISPLAY and WAYLAND_DISPLAY are not set, or the display named cannot be reached). tesmera-readerc opens documents on a terminal.</source>
        <translation>tesmera-reader : impossible d’afficher une fenêtre : aucun affichage trouvé (DISPLAY et WAYLAND_DISPLAY ne sont pas définis, ou l’affichage indiqué est injoignable). tesmera-readerc ouvre les documents dans un terminal.</translation>
    </message>
</context>
<context>
    <name>WindowTitle</name>
    <message>
        <source>%1 — %2</source>
        <translation>%1 — %2</translation>
    </message>
</context>
<context>
    <name>gui::BusyDialog</name>
    <message>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Stops opening the document</source>
        <translation>Arrête l’ouverture du document</translation>
    </message>
    <message>
        <source>%1 % — Opening %2</source>
        <translation>%1 % — Ouverture de %2</translation>
    </message>
    <message>
        <source>Opening %1</source>
        <translation>Ouverture de %1</translation>
    </message>
    <message>
        <source>%p %</source>
        <translation>%p %</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 sur %2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message numerus="yes">
        <source>about %n second(s) left</source>
        <translation>
            <numerusform>environ %n seconde restante</numerusform>
            <numerusform>environ %n secondes restantes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %n minute(s) left</source>
        <translation>
            <numerusform>environ %n minute restante</numerusform>
            <numerusform>environ %n minutes restantes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>gui::CredentialDialog</name>
    <message>
        <source>Locked document</source>
        <translation>Document verrouillé</translation>
    </message>
    <message>
        <source>&amp;Username</source>
        <translation>&amp;Nom d’utilisateur</translation>
    </message>
    <message>
        <source>&amp;Password</source>
        <translation>&amp;Mot de passe</translation>
    </message>
    <message>
        <source>Ctrl+H shows or hides the password</source>
        <translation>Ctrl+H affiche ou masque le mot de passe</translation>
    </message>
    <message>
        <source>Caps Lock is on</source>
        <translation>Le verrouillage des majuscules est activé</translation>
    </message>
    <message>
        <source>Hide password (Ctrl+H)</source>
        <translation>Masquer le mot de passe (Ctrl+H)</translation>
    </message>
    <message>
        <source>Show password (Ctrl+H)</source>
        <translation>Afficher le mot de passe (Ctrl+H)</translation>
    </message>
</context>
<context>
    <name>gui::FilesDialog</name>
    <message>
        <source>&amp;Extracted files:</source>
        <translation>&amp;Fichiers extraits :</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nom</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Taille</translation>
    </message>
    <message>
        <source>Extracted files</source>
        <translation>Fichiers extraits</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Ouvrir</translation>
    </message>
    <message>
        <source>Opens the selected file</source>
        <translation>Ouvre le fichier sélectionné</translation>
    </message>
    <message>
        <source>Open &amp;folder</source>
        <translation>Ouvrir le &amp;dossier</translation>
    </message>
    <message>
        <source>Shows the files in the file manager</source>
        <translation>Montre les fichiers dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>&amp;Save a copy…</source>
        <translation>&amp;Enregistrer une copie…</translation>
    </message>
    <message>
        <source>Copies the selected file to a place you choose</source>
        <translation>Copie le fichier sélectionné à l’endroit de votre choix</translation>
    </message>
    <message>
        <source>Keep leaves the files in %1</source>
        <translation>« Conserver » laisse les fichiers dans %1</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Supprimer</translation>
    </message>
    <message>
        <source>Deletes the extracted files and their folder</source>
        <translation>Supprime les fichiers extraits et leur dossier</translation>
    </message>
    <message>
        <source>&amp;Keep</source>
        <translation>&amp;Conserver</translation>
    </message>
    <message>
        <source>Save a Copy</source>
        <translation>Enregistrer une copie</translation>
    </message>
    <message>
        <source>The copy could not be saved as %1</source>
        <translation>Impossible d’enregistrer la copie sous %1</translation>
    </message>
</context>
<context>
    <name>gui::MessageDialog</name>
    <message>
        <source>Cause: %1</source>
        <translation>Cause : %1</translation>
    </message>
</context>
<context>
    <name>gui::OpenFlow</name>
    <message>
        <source>No program (xdg-open) was found to open the extracted files. They are in %1</source>
        <translation>Aucun programme (xdg-open) n’a été trouvé pour ouvrir les fichiers extraits. Ils se trouvent dans %1</translation>
    </message>
    <message>
        <source>The program %1, which reads the documents, was not found beside this program or in PATH.</source>
        <translation>Le programme %1, qui lit les documents, est introuvable à côté de ce programme et dans le PATH.</translation>
    </message>
    <message numerus="yes">
        <source>… and %n more</source>
        <translation>
            <numerusform>… et %n autre</numerusform>
            <numerusform>… et %n autres</numerusform>
        </translation>
    </message>
    <message>
        <source>These extracted files could not be deleted:
%1</source>
        <translation>Ces fichiers extraits n’ont pas pu être supprimés :
%1</translation>
    </message>
    <message>
        <source>The files cannot be extracted into %1: %2</source>
        <translation>Impossible d’extraire les fichiers dans %1 : %2</translation>
    </message>
    <message>
        <source>This document&apos;s texts could not be read: one of them is too long, or holds a line that reads as the start of another text.</source>
        <translation>Impossible de lire les textes de ce document : l’un d’eux est trop long, ou contient une ligne qui ressemble au début d’un autre texte.</translation>
    </message>
    <message>
        <source>The document was decoded, but no file came out of it.</source>
        <translation>Le document a été déchiffré, mais il ne contenait aucun fichier.</translation>
    </message>
    <message>
        <source>it was ended by a signal</source>
        <translation>il a été arrêté par un signal</translation>
    </message>
    <message>
        <source>it ended with status %1</source>
        <translation>il s’est terminé avec le statut %1</translation>
    </message>
    <message>
        <source>%1 could not open %2 (%3). The extracted files are in %4</source>
        <translation>%1 n’a pas pu ouvrir %2 (%3). Les fichiers extraits se trouvent dans %4</translation>
    </message>
    <message>
        <source>%1 could not be started. The extracted files are in %2</source>
        <translation>%1 n’a pas pu être lancé. Les fichiers extraits se trouvent dans %2</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Tesmera documents (*.emdf);;All files (*)</source>
        <translation>Documents Tesmera (*.emdf);;Tous les fichiers (*)</translation>
    </message>
</context>
</TS>
