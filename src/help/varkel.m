% -*- texinfo -*-
% @deftypefn {} {@var{v} =} varkel (@var{text})
% Convert the JSON text @var{text} into an Octave value @var{v}.
%
% @var{text} is a character row, or a column such as
% @code{fread (fid, "*char")} gives.  Only its first JSON value is
% converted; the rest of the text must still consist of valid tokens, so
% @code{varkel ("1 2")} gives 1 but @code{varkel ("1 [")} is an error.
%
% @multitable @columnfractions 0.45 0.55
% @headitem JSON value @tab Octave value
% @item object
% @tab 1x1 struct, one field per key
% @item array of numbers (or of booleans)
% @tab Nx1 double (or logical) column; a @code{null} among numbers
% becomes NaN
% @item array of N equal-length arrays of numbers or booleans
% @tab N-row matrix, row n holding inner array n; one more level of
% nesting gives an N-D array
% @item array of objects with the same keys
% @tab Nx1 struct array
% @item mixed array (strings, unequal lengths, different kinds)
% @tab Nx1 cell array
% @item @code{[]}
% @tab 0x1 double
% @item string
% @tab char row vector
% @item @code{true}, @code{false}
% @tab logical scalar
% @item @code{null}
% @tab 0x0 double, @code{[]}
% @item number
% @tab double scalar
% @end multitable
%
% Arrays are joined from the innermost level outwards, so an array of
% arrays of like objects gives one struct column, and an array whose
% only element is a matrix gives that matrix transposed.  Strings are
% never joined: @code{["ab", "cd"]} gives a cell array.  A @code{\u}
% escape in a string becomes the letter @code{X}.
%
% Four and more levels of arrays of numbers stay three-dimensional: the
% outermost array's elements are stacked along their third dimension,
% which then comes first.  Element [n][p][q][r] (counting from 1) of four
% levels whose innermost arrays hold R numbers lies at
% (r + R*(n-1), p, q), so @code{jsonencode} of a 2x3x4x5 array comes back
% 10x3x4, and
% @code{varkel ("[[[[1,2],[3,4]],[[5,6],[7,8]]],[[[9,10],[11,12]],[[13,14],[15,16]]]]")}
% is 4x2x2 with @code{1 5; 2 6; 9 13; 10 14} as its first page.
%
% An unquoted word is classified by its first letter: @code{n@dots{}} is
% @code{null}, @code{t@dots{}} @code{true}, @code{f@dots{}} @code{false};
% any other word, such as a number, @code{NaN} or @code{-Inf}, is
% converted as @code{str2double} converts it, which gives NaN for words
% that are not numbers.  A number beyond the range of doubles
% (@code{1e400}) is infinite, one below half the smallest (@code{1e-400})
% is zero, and @code{Infinity} (in any case) is infinite.
%
% Keys become field names.  ASCII letters and digits are kept.  Spaces
% and tabs are dropped, and a lower-case letter right after one is
% upper-cased unless nothing has been stored yet: "first name" gives
% @code{firstName}, " lead" gives @code{lead}.  Every other byte becomes
% @code{_}, one for each byte of a non-ASCII character: "max-value" gives
% @code{max_value}.  An @code{x} goes in front of a name that is empty or
% starts with @code{_} or a digit: "_id" gives @code{x_id}, "2nd" gives
% @code{x2nd}, "" gives @code{x}.  When two keys of an object give the
% same name, the warning @code{Duplicate key.} is issued and the later
% member wins.
%
% Errors carry the prefix @code{varkel: }.
%
% @table @code
% @item Not enough input arguments.
% @itemx Too many input arguments.
% @code{varkel} takes exactly one argument.
%
% @item Input must be a string.
% @var{text} is not a character array, or it has several rows and several
% columns, or more than two dimensions: lines such as @code{char} of a
% list gives are no single text.
%
% @item Empty JSON.
% @var{text} is empty, starts with a NUL character, or holds only white
% space, commas and colons.
%
% @item Invalid or incomplete JSON.
% The text does not tokenize (unclosed brackets or strings, a bad
% escape, a NUL character inside it), or an object lacks the
% @code{key: value} shape.
%
% @item JSON nesting too deep.
% Arrays and objects are nested more than 10,000 levels deep.
%
% @item JSON text too long.
% @var{text} is longer than 2^31-1 bytes.
%
% @item Unknown JSON parsing error.
% The tokenizer failed in a way that it does not name.
%
% @item Conversion from string to double failed.
% @code{str2double} failed on an unquoted word.
%
% @item Call to permute() failed.
% Reordering a joined array failed.
%
% @item mxArrayToString()
% @itemx mxMalloc()
% @itemx mxRealloc()
% @itemx mxAddField()
% Octave could not copy the text, supply memory or add a field.
% @end table
%
% Besides the warning @code{Duplicate key.}, two notices may be printed
% while the conversion goes on: @code{Unexpected backslash escape.}, with
% no line end, for a backslash before an unknown letter in an unquoted
% word, and @code{Call to cell2mat() failed.} when an array cannot be
% joined, which then stays a cell array.
%
% Examples:
%
% @example
% @group
% v = varkel ('@{"id": 7, "tags": ["a", "b"], "pos": [[1, 2], [3, 4]]@}')
% @result{} v =
%      scalar structure containing the fields:
%        id = 7
%        tags =
%        @{
%          [1,1] = a
%          [2,1] = b
%        @}
%        pos =
%           1   2
%           3   4
% @end group
% @end example
%
% @example
% @group
% s = varkel ('[@{"name": "mast", "h": 10.5@}, @{"name": "buoy", "h": null@}]');
% size (s), s(2).name
% @result{} ans =
%         2   1
% @result{} ans = buoy
% varkel ('[1.5, null, 3]')'
% @result{} ans =
%         1.5000      NaN   3.0000
% @end group
% @end example
%
% @example
% @group
% v = varkel ('@{"first name": "Ada", "2nd": true, "a b": 1, "aB": 2@}')
% @print{} warning: Duplicate key.
% @result{} v =
%      scalar structure containing the fields:
%        firstName = Ada
%        x2nd = 1
%        aB = 2
% @end group
% @end example
% @seealso{jsondecode}
% @end deftypefn
