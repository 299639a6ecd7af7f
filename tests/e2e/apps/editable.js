// The text of a contenteditable element as its lines: the browser wraps a
// line in a block (div) after Enter and keeps a <br> where a line is empty.
function editableText(element) {
  const lines = [];
  let open = false;  // whether text continues the last line
  for (const node of element.childNodes) {
    if (node.nodeName === 'DIV' || node.nodeName === 'P') {
      lines.push(node.textContent);
      open = false;
    } else if (node.nodeName === 'BR') {
      if (!open) lines.push('');
      open = false;
    } else if (open) {
      lines[lines.length - 1] += node.textContent;
    } else {
      lines.push(node.textContent);
      open = true;
    }
  }
  return lines.join('\n');
}
