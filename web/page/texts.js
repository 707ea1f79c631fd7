// Every text of the page, by id, one row per text with each language beside
// the others. "{name}" stands for a value the page fills in. A language
// added later (an author's target language) may leave ids out: those show
// in English.

export const languageNames = { ja: "日本語", en: "English" };

export const texts = {
  // Between two sentences of one message.
  "sentence-gap": { ja: "", en: " " },
  "page-title": { ja: "KRESP ウェブ版", en: "KRESP on the web" },
  "intro": {
    ja: "ファイルはこのブラウザーの中だけで処理され、どこにも送られません。",
    en: "Your files are patched inside this browser and sent nowhere.",
  },
  "language": { ja: "言語", en: "Language" },
  "patch-version": { ja: "バージョン {version}", en: "Version {version}" },
  "patch-author": { ja: "作者：{author}", en: "By {author}" },

  // The image.
  "image-heading": { ja: "1. 対象ファイル", en: "1. Image" },
  "drop-hint": {
    ja: "ファイル（.nes または .zip）をここにドロップするか、クリックして選んでください。",
    en: "Drop the image (.nes or .zip) here, or click to choose it.",
  },
  "zip-entry": { ja: "ZIP内のファイル", en: "File in the zip" },
  "zip-choose": { ja: "選んでください", en: "Choose one" },
  "zip-unreadable": { ja: "ZIPファイルを読めません。", en: "The zip file cannot be read." },
  "zip-empty": { ja: "ZIPの中にファイルがありません。", en: "The zip holds no file." },
  "zip-no-image": {
    ja: "ZIPの中に対象ファイル（.nes など）がありません。",
    en: "The zip holds no image (such as a .nes file).",
  },
  "zip-entry-failed": { ja: "ZIPの中の {entry} を取り出せません：{why}。", en: "{entry} cannot be taken from the zip: {why}." },
  "zip-method": {
    ja: "圧縮方式 {method} には対応していません。deflate か無圧縮の ZIP にしてください",
    en: "its compression method, {method}, is not supported; use a zip made with deflate or no compression",
  },
  "zip-encrypted": { ja: "暗号化されています", en: "it is encrypted" },
  "zip-damaged": { ja: "壊れています", en: "it is damaged" },
  "image-reading": { ja: "ファイルを調べています", en: "Reading the image" },
  "info-name": { ja: "名前", en: "Name" },
  "info-size": { ja: "サイズ", en: "Size" },
  "info-headerless-crc32": { ja: "ヘッダを除いた CRC32", en: "CRC32 without the iNES header" },
  "info-headerless-sha1": { ja: "ヘッダを除いた SHA-1", en: "SHA-1 without the iNES header" },
  "info-check": { ja: "ハッシュもどき", en: "Check value" },
  "bytes": { ja: "{size} バイト", en: "{size} bytes" },
  "image-empty": { ja: "このファイルは空（0バイト）です。", en: "This file is empty (0 bytes)." },
  "image-not-nes": {
    ja: "このファイルは .nes ではありません。パッチが意図するファイルか確かめてください。",
    en: "This file is not a .nes image; make sure it is the one the patch is for.",
  },

  // The scripts.
  "scripts-heading": { ja: "2. パッチ", en: "2. Scripts" },
  "scripts-published": { ja: "このページと一緒に公開されたパッチ：", en: "Scripts published with this page:" },
  "scripts-none": {
    ja: "このページと一緒に公開されたパッチはありません。下から追加してください。",
    en: "No scripts are published with this page; add them below.",
  },
  "scripts-to-run": { ja: "実行するパッチ", en: "Scripts to run" },
  "add-scripts": { ja: "パッチとファイルを追加", en: "Add scripts and their files" },
  "add-folder": { ja: "フォルダーを追加", en: "Add a folder" },

  // Patching.
  "run-heading": { ja: "3. 実行", en: "3. Patch" },
  "patch": { ja: "パッチを当てる", en: "Patch" },
  "running": { ja: "実行中", en: "Running" },
  // What the chosen image is to each script, before Patch.
  "verdicts": { ja: "選んだファイルと各パッチが想定するファイル", en: "The chosen image against what each script expects" },
  "verdict-line": { ja: "{script}：{verdict}。{reason}", en: "{script}: {verdict}. {reason}" },
  "verdict-matches": { ja: "一致", en: "Matches" },
  "verdict-header-only": { ja: "ヘッダだけが違う", en: "Only the header differs" },
  "verdict-already-patched": { ja: "パッチ済み", en: "Already patched" },
  "verdict-earlier-release": { ja: "以前の版が当たっている", en: "An earlier release applied" },
  "verdict-header-missing": { ja: "iNES ヘッダがない", en: "iNES header missing" },
  "verdict-header-extra": { ja: "余分な iNES ヘッダ", en: "An iNES header too many" },
  "verdict-copier-header-extra": { ja: "余分なコピー機ヘッダ", en: "A copier header too many" },
  "verdict-copier-header-missing": { ja: "コピー機ヘッダがない", en: "Copier header missing" },
  "verdict-overdump": { ja: "オーバーダンプ", en: "Overdump" },
  "verdict-cut-short": { ja: "途中で切れている", en: "Cut short" },
  "verdict-another-image": { ja: "別のファイル", en: "Another image" },
  "verdict-unknown": { ja: "不明", en: "Unknown" },
  "verdict-found": {
    ja: "このファイル：{size} バイト、CRC32 {crc32}、SHA-1 {sha1}",
    en: "This image: {size} bytes, CRC32 {crc32}, SHA-1 {sha1}",
  },
  "verdict-expected": {
    ja: "意図されたファイル {name}：{size} バイト、CRC32 {crc32}、SHA-1 {sha1}",
    en: "Expected {name}: {size} bytes, CRC32 {crc32}, SHA-1 {sha1}",
  },
  "verdict-expected-headerless": {
    ja: "意図されたファイル {name}（iNES ヘッダを除く）：{size} バイト、CRC32 {crc32}、SHA-1 {sha1}",
    en: "Expected {name} (without the iNES header): {size} bytes, CRC32 {crc32}, SHA-1 {sha1}",
  },
  "mismatch-refused": {
    ja: "このページは、パッチが想定するファイルにしかパッチを当てません。上の原因を見て、そのファイルを選んでください。",
    en: "This page patches only the image its scripts expect: see the cause above and choose that image.",
  },
  "yes": { ja: "はい", en: "Yes" },
  "no": { ja: "いいえ", en: "No" },
  "download": { ja: "ダウンロード：{name}", en: "Download: {name}" },
  "log": { ja: "パッチ処理の表示", en: "What the patcher says" },
  "image-is-output": {
    ja: "選ばれたファイルはパッチの出力ファイルです。処理は行われません。",
    en: "The chosen image is one of the patch's outputs; nothing is done.",
  },
  "image-is-patch-file": {
    ja: "選ばれたファイルはパッチのファイルと同じ名前です。処理は行われません。",
    en: "The chosen image has the name of one of the patch's files; nothing is done.",
  },

  "addons": { ja: "{base} の追加パッチ（順に当てます）", en: "Extras for {base} (applied in this order)" },
  "addon-requires": { ja: "（{names} が必要）", en: "(needs {names})" },
  "step-done": {
    ja: "{script} を当てました（{number}/{count} 段目）。次の段へ進みます。",
    en: "{script} applied (step {number} of {count}); on to the next step.",
  },
  "addons-overlap": {
    ja: "追加パッチ \"{first}\" と \"{second}\" が同じバイトを書き換えます（{count} バイト、最初は 0x{offset}）。後の方が勝ちます。",
    en: "The extras \"{first}\" and \"{second}\" write the same bytes ({count} bytes, the first at 0x{offset}); the later one wins.",
  },

  // Badges of a result's state.
  "state-running": { ja: "実行中", en: "Running" },
  "state-waiting": { ja: "確認待ち", en: "Waiting for your answer" },
  "state-ok": { ja: "成功", en: "Success" },
  "state-differs": { ja: "出力済み・結果の確認値が異なる", en: "Written, but the result check differs" },
  "state-cancelled": { ja: "中止", en: "Cancelled" },
  "state-failed": { ja: "失敗", en: "Failure" },

  // Outcomes of a run.
  "question": { ja: "パッチが続けるかどうかを聞いています。", en: "The patch asks whether to go on." },
  "question-values": {
    ja: "このファイルは、パッチ製作者が意図したファイルと異なるようです（意図されるハッシュもどき {expected}、このファイルは {actual}）。続けますか？",
    en: "This image seems not to be the one the patch was made for (its author expects check value {expected}, this image has {actual}). Go on?",
  },
  "written": { ja: "{output} を出力しました。", en: "{output} was written." },
  "written-differs": {
    ja: "{output} を出力しましたが、結果の確認値がパッチ製作者の値と異なります。正しくないファイルかもしれません。",
    en: "{output} was written, but the result check differs from the patch author's; the file may not be right.",
  },
  "written-differs-values": {
    ja: "{output} を出力しましたが、結果の確認値がパッチ製作者の値と異なります（意図されるハッシュもどき {expected}、結果は {actual}）。正しくないファイルかもしれません。",
    en: "{output} was written, but the result check differs from the patch author's (its author expects {expected}, the result has {actual}); the file may not be right.",
  },
  "cancelled": { ja: "中止しました。何も出力していません。", en: "Cancelled; nothing was written." },
  "failed-status": {
    ja: "失敗しました。何も出力していません。終了コード {status}",
    en: "Failed; nothing was written. Exit status {status}.",
  },
  "failed-reason": { ja: "失敗しました。何も出力していません。理由：{reason}。", en: "Failed; nothing was written. {reason}." },
  "failed-file": { ja: "ファイル：{name}。", en: "File: {name}." },
  "failed-file-reason": { ja: "ファイル：{name}（{reason}）。", en: "File: {name} ({reason})." },
  "failed-at": { ja: "場所：{script} の {line} 行目。", en: "Stopped at {script}, line {line}." },
  "failed-ips-record": {
    ja: "IPS パッチの {number} 番目のレコード（先頭から {offset} バイトの位置）。",
    en: "IPS record {number} (at offset {offset} in the patch).",
  },
  "failed-slip": {
    ja: "スクリプトの書き間違いかもしれません（kresp-make --check で確かめられます）。",
    en: "This may be a slip in the script (kresp-make --check looks for slips).",
  },
  "reason-noSuchFile": { ja: "そのファイルかフォルダがありません", en: "no such file or folder" },
  "reason-permissionDenied": { ja: "アクセスが許可されていません", en: "permission denied" },
  "reason-isFolder": { ja: "ファイルではなくフォルダです", en: "it is a folder, not a file" },
  "reason-empty": { ja: "ファイルが空です", en: "the file is empty" },
  "reason-other": { ja: "システムのエラー {code}", en: "system error {code}" },

  // Making a script.
  "make-heading": { ja: "パッチを作る", en: "Make a patch" },
  "make-intro": {
    ja: "元のファイルと変更後のファイルから、元のファイルを変更後のファイルにするスクリプトを作ります。",
    en: "From an original and a modified image, makes the script that turns the one into the other.",
  },
  "make-original": { ja: "元のファイル", en: "Original image" },
  "make-modified": { ja: "変更後のファイル", en: "Modified image" },
  "make-script-name": { ja: "スクリプト名", en: "Script name" },
  "make-ips": { ja: "IPSファイルも作る", en: "An IPS file too (--ips)" },
  "make-ips-name": { ja: "IPSファイル名", en: "IPS file name" },
  "make-bps": { ja: "BPSファイルも作る（移動や挿入に強い）", en: "A BPS file too (--bps; copes with moved and inserted data)" },
  "make-bps-name": { ja: "BPSファイル名", en: "BPS file name" },
  "make-comments": { ja: "コメント（1行に1つ）", en: "Comments, one a line" },
  "make-button": { ja: "スクリプトを作る", en: "Make the script" },
  "make-file-info": { ja: "{size} バイト、ハッシュもどき {check}", en: "{size} bytes, check value {check}" },
  "make-log": { ja: "作成ツールの表示", en: "What the maker says" },
  "made": { ja: "{script} を作りました。", en: "{script} made." },
  "made-with-ips": { ja: "{script} と {ips} を作りました。", en: "{script} and {ips} made." },
  "made-with-bps": { ja: "{script} と {bps} を作りました。", en: "{script} and {bps} made." },
  "make-failed-reason": {
    ja: "スクリプトを作れませんでした。何も書き込んでいません。理由：{reason}。",
    en: "The script was not made; nothing was written. Reason: {reason}.",
  },
  "make-failed": {
    ja: "スクリプトを作れませんでした。何も書き込んでいません。理由は下のとおりです。",
    en: "The script was not made; nothing was written. The maker says why below.",
  },

  // Publishing a page.
  "publish-heading": { ja: "ページを公開する", en: "Publish a page" },
  "publish-intro": {
    ja: "パッチのスクリプトと、それが使うファイルを選ぶと、それらをすべて入れた1つのHTMLファイルを作ります。利用者はそれをダブルクリックで開き、対象ファイルを選ぶだけです。",
    en: "Choose a patch's scripts and the files they name: this makes one .html file that holds them all. Users open it by double-click and bring only their image.",
  },
  "publish-input": { ja: "スクリプトとファイル", en: "Scripts and files" },
  "publish-files": { ja: "公開するファイル", en: "Files the page holds" },
  "publish-scripts": { ja: "利用者が実行するスクリプト", en: "Scripts users run" },
  "publish-role": { ja: "{script} の役割", en: "Role of {script}" },
  "role-own": { ja: "単独で実行", en: "Runs on its own" },
  "role-base": { ja: "土台", en: "Base" },
  "role-extra": { ja: "追加パッチ", en: "Extra" },
  "publish-requires": { ja: "{script} が必要とする追加パッチ（カンマ区切り）", en: "Extras {script} needs (comma-separated)" },
  "publish-output": { ja: "{script} の出力ファイル名", en: "Output file name of {script}" },
  "publish-title": { ja: "ページのタイトル", en: "Page title" },
  "publish-patch-name": { ja: "パッチの名前", en: "Patch name" },
  "publish-version": { ja: "バージョン", en: "Version" },
  "publish-author": { ja: "作者", en: "Author" },
  "publish-description": { ja: "説明", en: "Description" },
  "publish-panels": { ja: "利用者にも見せるパネル", en: "Panels players see too" },
  "panel-add": { ja: "パッチの追加", en: "Adding scripts" },
  "publish-refuse-mismatch": {
    ja: "想定どおりのファイルにだけパッチを当てる（「それでも続ける」を出さない）",
    en: "Patch only the expected image (no \"go on anyway\")",
  },
  "publish-name": { ja: "公開するページのファイル名", en: "The page's file name" },
  "publish-button": { ja: "ページを作る", en: "Make the page" },
  "remove": { ja: "取り除く", en: "Remove" },
  "remove-file": { ja: "{name} を取り除く", en: "Remove {name}" },
  "file-unnamed": { ja: "どのスクリプトもこのファイルを使いません。", en: "No script names this file." },
  "file-original": {
    ja: "これは \"{script}\" がパッチを当てる元のファイルです（ハッシュもどきが一致）。公開すると元のファイルを配ることになります。",
    en: "This is the original image that \"{script}\" patches (its check value matches): publishing it gives the original away.",
  },
  "publish-anyway": { ja: "それでもこのファイルを公開する", en: "Publish this file all the same" },
  "single-file-missing": {
    ja: "このページの1ファイル版（kresp-patch.html）が見つかりません。",
    en: "The single-file form of this page (kresp-patch.html) cannot be found.",
  },

  // A publisher's slips in kresp-web.json.
  "manifest-not-list": {
    ja: "{manifest} の \"{key}\" は文字列の配列でなければなりません。",
    en: "\"{key}\" in {manifest} must be an array of strings.",
  },
  "manifest-not-json": { ja: "{manifest} は JSON として読めません：{error}", en: "{manifest} is not valid JSON: {error}" },
  "manifest-not-object": {
    ja: "{manifest} は JSON のオブジェクトでなければなりません。",
    en: "{manifest} must hold a JSON object.",
  },
  "manifest-unknown-key": {
    ja: "{manifest} に知らないキー \"{key}\" があります。読むのは次のキーだけです：{known}。",
    en: "{manifest} has an unknown key \"{key}\"; only these keys are read: {known}.",
  },
  "manifest-not-text": { ja: "{manifest} の \"{key}\" は文字列でなければなりません。", en: "\"{key}\" in {manifest} must be a string." },
  "manifest-outputs": {
    ja: "{manifest} の \"outputs\" は、スクリプト名から出力ファイル名へのオブジェクトでなければなりません。",
    en: "\"outputs\" in {manifest} must be an object from script names to output file names.",
  },
  "manifest-output-unknown": {
    ja: "{manifest} の \"outputs\" にある \"{script}\" は \"scripts\" にありません。",
    en: "\"{script}\" in \"outputs\" of {manifest} is not one of its \"scripts\".",
  },
  "manifest-output-name": {
    ja: "{manifest} の \"outputs\" で \"{script}\" の出力ファイル名が正しくありません（/ と \\ のない名前にしてください）。",
    en: "The output file name of \"{script}\" in \"outputs\" of {manifest} is not a file name (one without / and \\).",
  },
  "manifest-panel": {
    ja: "{manifest} の \"panels\" にある \"{panel}\" は知らないパネルです。使えるのは {known} です。",
    en: "\"{panel}\" in \"panels\" of {manifest} is no panel; the panels are {known}.",
  },
  "manifest-mismatch": {
    ja: "{manifest} の \"mismatch\" は \"ask\" か \"refuse\" でなければなりません。",
    en: "\"mismatch\" in {manifest} must be \"ask\" or \"refuse\".",
  },
  "manifest-languages": {
    ja: "{manifest} の \"languages\" は、言語コードから { \"name\", \"texts\" } へのオブジェクトでなければなりません。",
    en: "\"languages\" in {manifest} must be an object from language codes to { \"name\", \"texts\" }.",
  },
  "manifest-language": {
    ja: "{manifest} の \"languages\" にある \"{code}\" が読めません（言語コード、文字列の \"name\"、文字列の \"texts\" が要ります）。",
    en: "\"{code}\" in \"languages\" of {manifest} cannot be read: it needs a language code, a \"name\" and \"texts\" of strings.",
  },
  "manifest-addons": {
    ja: "{manifest} の \"addons\" は { \"base\": スクリプト名, \"extras\": [{ \"script\", \"requires\" }] } でなければなりません。",
    en: "\"addons\" in {manifest} must be { \"base\": a script, \"extras\": [{ \"script\", \"requires\" }] }.",
  },
  "manifest-addon-base": {
    ja: "{manifest} の \"addons\" の土台 \"{script}\" が \"scripts\" にありません。",
    en: "The base \"{script}\" of \"addons\" in {manifest} is not one of its \"scripts\".",
  },
  "manifest-addon-unlisted": {
    ja: "{manifest} の追加パッチ \"{script}\" が一覧にないか、2度目か、土台そのものです。",
    en: "The extra \"{script}\" in {manifest} is not listed, comes twice or is the base itself.",
  },
  "manifest-addon-requires": {
    ja: "{manifest} の追加パッチ \"{script}\" が必要とする \"{required}\" は、それより前の追加パッチではありません。",
    en: "The extra \"{script}\" in {manifest} requires \"{required}\", which is no extra before it.",
  },
  "manifest-not-loaded": {
    ja: "{manifest} にある \"{name}\" が公開されていません（読み込めません）。",
    en: "\"{name}\" is listed in {manifest} but cannot be loaded.",
  },
  "manifest-unlisted": {
    ja: "\"{script}\" が使う \"{name}\" が {manifest} にありません。",
    en: "\"{script}\" names \"{name}\", which {manifest} does not list.",
  },
  "manifest-withheld": {
    ja: "\"{script}\" は {names} がないため、実行できません。",
    en: "\"{script}\" is withheld: it needs {names}.",
  },
};
