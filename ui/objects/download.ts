// Handing a finished file to the browser as a download. Nothing is handed over before the whole file
// is written, so an export that is cancelled or fails leaves no file behind.

export function download_file(name: string, parts: BlobPart[], type: string): void {
  const url = URL.createObjectURL(new Blob(parts, { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  // The download has taken the data once the click returned; the address is freed a moment later.
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}
